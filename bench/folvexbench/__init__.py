"""Extraction benchmark of the self-extractor stub against other unzippers."""

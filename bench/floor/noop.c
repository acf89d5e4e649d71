/* The console floor: an ordinary C program that does nothing, to take the
   start-up of a console peer (its C runtime included) out of its time. */
int main(void) { return 0; }

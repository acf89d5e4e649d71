#!/usr/bin/env python3
"""Reads the version resource of a PE file the way Windows lays it out, with
no code of the builder: the resource directory from the PE headers, then the
VS_VERSIONINFO blocks. Prints one fact a line, in UTF-8:

  resource NAME LANGUAGE SIZE      (each RT_VERSION resource)
  fixed FileVersion=1.2.3.4
  fixed ProductVersion=1.2.0.0
  fixed os=00000004 type=00000001
  table 040904E4
  string KEY=VALUE
  translation 0409 04E4

  version_resource.py IMAGE             the resources of IMAGE
  version_resource.py --raw FILE        FILE holds one VS_VERSIONINFO (wrestool --raw)
"""
import struct
import sys

RT_VERSION = 16


def sections(data):
    pe = struct.unpack_from('<I', data, 60)[0]
    count = struct.unpack_from('<H', data, pe + 6)[0]
    optional_size = struct.unpack_from('<H', data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from('<H', data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from('<I', data, directories + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for i in range(count):
        at = table + 40 * i
        vsize, va, raw_size, raw_at = struct.unpack_from('<IIII', data, at + 8)
        found.append((va, max(vsize, raw_size), raw_at))
    return resource_rva, found


def rva_to_offset(rva, found):
    for va, size, raw_at in found:
        if va <= rva < va + size:
            return raw_at + rva - va
    raise ValueError('rva %x is in no section' % rva)


def version_resources(data):
    resource_rva, found = sections(data)
    if resource_rva == 0:
        return []
    base = rva_to_offset(resource_rva, found)

    def entries(directory):
        named, numbered = struct.unpack_from('<HH', data, base + directory + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from('<II', data, base + directory + 16 + 8 * i)
            yield key, target

    out = []
    for type_key, type_target in entries(0):
        if type_key != RT_VERSION:
            continue
        for name_key, name_target in entries(type_target & 0x7FFFFFFF):
            for language, data_entry in entries(name_target & 0x7FFFFFFF):
                rva, size = struct.unpack_from('<II', data, base + data_entry)
                at = rva_to_offset(rva, found)
                out.append((name_key, language, data[at:at + size]))
    return out


def align(at):
    return (at + 3) & ~3


def block(data, at):
    """One block: (end, value_length, type, key, value_at, children_at)."""
    length, value_length, kind = struct.unpack_from('<HHH', data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[at + 6:key_end].decode('utf-16-le')
    value_at = align(key_end + 2)
    value_bytes = value_length * 2 if kind == 1 else value_length
    return at + length, value_length, kind, key, value_at, align(value_at + value_bytes)


def children(data, parent_end, at):
    while at + 6 <= parent_end:
        child = block(data, at)
        yield child
        at = align(child[0])


def dotted(ms, ls):
    return '%d.%d.%d.%d' % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def describe(resource, write):
    end, value_length, _, key, value_at, children_at = block(resource, 0)
    assert key == 'VS_VERSION_INFO', key
    assert value_length == 52, value_length
    fixed = struct.unpack_from('<13I', resource, value_at)
    assert fixed[0] == 0xFEEF04BD, hex(fixed[0])
    write('fixed FileVersion=%s' % dotted(fixed[2], fixed[3]))
    write('fixed ProductVersion=%s' % dotted(fixed[4], fixed[5]))
    write('fixed os=%08X type=%08X' % (fixed[8], fixed[9]))
    for info_end, _, _, info_key, _, info_children in children(resource, end, children_at):
        if info_key == 'StringFileInfo':
            for table_end, _, _, table_key, _, strings_at in children(resource, info_end, info_children):
                write('table %s' % table_key)
                for s_end, s_length, _, s_key, s_value, _ in children(resource, table_end, strings_at):
                    text = resource[s_value:s_value + 2 * s_length].decode('utf-16-le').rstrip('\0')
                    write('string %s=%s' % (s_key, text))
        elif info_key == 'VarFileInfo':
            for _, var_length, _, var_key, var_value, _ in children(resource, info_end, info_children):
                if var_key == 'Translation':
                    for i in range(0, var_length, 4):
                        language, page = struct.unpack_from('<HH', resource, var_value + i)
                        write('translation %04X %04X' % (language, page))


def main():
    out = []
    if sys.argv[1] == '--raw':
        describe(open(sys.argv[2], 'rb').read(), out.append)
    else:
        data = open(sys.argv[1], 'rb').read()
        for name, language, resource in version_resources(data):
            out.append('resource %d %d %d' % (name, language, len(resource)))
            describe(resource, out.append)
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


main()

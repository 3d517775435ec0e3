#!/usr/bin/env python3
# Writes zip64.mxl and zip64-bomb.mxl from deflated.mxl (made by Python's zipfile): the same
# members and packed data, with a zip64 directory (every entry's sizes and local header offset in
# its zip64 extra field, the 32-bit fields full, a zip64 end record and its locator). In
# zip64-bomb.mxl the root file's entry says it unpacks to 1 TB.
#
#   cd tests/data/formats/musicxml/mxl && python3 zip64.py
import struct
import zipfile


def write(source, target, root_size=None):
    data = open(source, "rb").read()
    members = zipfile.ZipFile(source).infolist()
    directory_at = min(struct.unpack_from("<I", data, len(data) - 6)[0], len(data))
    body = data[:directory_at]
    entries = b""
    for info in members:
        size = info.file_size
        if root_size is not None and info.filename != "META-INF/container.xml":
            size = root_size
        name = info.filename.encode()
        extra = struct.pack("<HHQQQ", 1, 24, size, info.compress_size, info.header_offset)
        entries += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, info.flag_bits, info.compress_type,
                               0, 0x5D8D, info.CRC, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                               0xFFFFFFFF) + name + extra
    end64_at = len(body) + len(entries)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(members), len(members), len(entries),
                        len(body))
    locator = struct.pack("<IIQI", 0x07064B50, 0, end64_at, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(target, "wb").write(body + entries + end64 + locator + end)


write("deflated.mxl", "zip64.mxl")
write("deflated.mxl", "zip64-bomb.mxl", root_size=1 << 40)

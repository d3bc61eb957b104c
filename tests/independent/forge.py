#!/usr/bin/env python3
"""Writes a fixed set of forged JPEG files (the same bytes on every run) into a folder.

Usage: python3 forge.py FOLDER [--corpus DIR]
With a corpus folder, mutated and truncated copies of its photos are written too;
nothing is ever written outside FOLDER.
"""

import math
import os
import random
import struct
import sys

SEED = 20240613

SOI = b"\xff\xd8"
EOI = b"\xff\xd9"
JFIF_APP0 = b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
XMP_APP1 = b"\xff\xe1" + struct.pack(">H", 2 + 29 + 8) + b"http://ns.adobe.com/xap/1.0/\x00" + b"<x:xmp/>"
DQT = b"\xff\xdb\x00\x43\x00" + bytes(range(64))
SCAN = b"\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00" + b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00" + b"\x12\x34\x56" + EOI

TYPE_UNIT = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}

EXIF_KEYS = [
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x010E, 0x010F, 0x0110, 0x0111, 0x0112,
    0x0115, 0x0116, 0x0117, 0x011A, 0x011B, 0x011C, 0x0128, 0x012D, 0x0131, 0x0132, 0x013B, 0x013D,
    0x013E, 0x013F, 0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x015B, 0x0200, 0x0201, 0x0202, 0x0204,
    0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x0213, 0x0214, 0x0F00, 0x828D, 0x828E, 0x828F, 0x8298,
    0x829A, 0x829D, 0x83BB, 0x8773, 0x8822, 0x8824, 0x8827, 0x8828, 0x8829, 0x882A, 0x882B, 0x9000,
    0x9003, 0x9004, 0x9101, 0x9102, 0x9201, 0x9202, 0x9203, 0x9204, 0x9205, 0x9206, 0x9207, 0x9208,
    0x9209, 0x920A, 0x920B, 0x920C, 0x920D, 0x9211, 0x9212, 0x9213, 0x9214, 0x9215, 0x9216, 0x927C,
    0x9286, 0x9290, 0x9291, 0x9292, 0xA000, 0xA001, 0xA002, 0xA003, 0xA004, 0xA20B, 0xA20C, 0xA20E,
    0xA20F, 0xA210, 0xA214, 0xA215, 0xA217, 0xA300, 0xA301, 0xA302, 0xA401, 0xA402, 0xA403, 0xA404,
    0xA405, 0xA406, 0xA407, 0xA408, 0xA409, 0xA40A, 0xA40B, 0xA40C, 0xA420,
]
MARKED_KEYS = [
    0x0103, 0x0106, 0x0112, 0x011C, 0x0128, 0x0212, 0x0213, 0x8822, 0x9101, 0x9207, 0x9208, 0x9214,
    0x927C, 0x9286, 0xA001, 0xA217, 0xA300, 0xA301, 0xA302, 0xA401, 0xA402, 0xA403, 0xA406, 0xA407,
    0xA408, 0xA409, 0xA40A, 0xA40C,
]
GPS_KEYS = list(range(0x00, 0x1F))
INTEROP_KEYS = [0x0001, 0x0002, 0x1000, 0x1001]
EXIF_IFD, GPS_IFD, INTEROP_IFD = 0x8769, 0x8825, 0xA005


class At:
    """A value field that holds this offset instead of the value itself."""

    def __init__(self, offset):
        self.offset = offset


class Raw:
    """A value field written exactly as these four bytes."""

    def __init__(self, field):
        self.field = field


class Tiff:
    """Builds a TIFF block: header, directories and their out-of-line values."""

    def __init__(self, motorola=False, mark=None):
        self.motorola = motorola
        if mark is None:
            mark = b"MM" if motorola else b"II"
        self.data = bytearray(mark + self.u16(42) + self.u32(8))

    def _pack(self, fmt, values):
        return struct.pack((">" if self.motorola else "<") + fmt * len(values), *values)

    def u16(self, *v):
        return self._pack("H", [x & 0xFFFF for x in v])

    def u32(self, *v):
        return self._pack("I", [x & 0xFFFFFFFF for x in v])

    def rational(self, *pairs):
        return b"".join(self.u32(n, d) for n, d in pairs)

    def f32(self, *v):
        return self._pack("f", v)

    def f64(self, *v):
        return self._pack("d", v)

    def here(self):
        return len(self.data)

    def set_ifd0(self, offset):
        self.data[4:8] = self.u32(offset)

    def entry(self, tag, ftype, count, field):
        return self.u16(tag) + self.u16(ftype) + self.u32(count) + field

    def ifd(self, entries, count=None):
        """Appends a directory and its values; returns its offset.

        An entry is (tag, type, count, value); count None means the value's own length.
        """
        offset = self.here()
        n = len(entries) if count is None else count
        values_at = offset + 2 + 12 * len(entries) + 4
        table, values = bytearray(self.u16(n)), bytearray()
        for tag, ftype, cnt, value in entries:
            if cnt is None:
                cnt = len(value) // TYPE_UNIT.get(ftype, 1) if isinstance(value, (bytes, bytearray)) else 1
            if isinstance(value, At):
                field = self.u32(value.offset)
            elif isinstance(value, Raw):
                field = value.field
            elif len(value) <= 4:
                field = bytes(value) + bytes(4 - len(value))
            else:
                field = self.u32(values_at + len(values))
                values += value
            table += self.entry(tag, ftype, cnt, field)
        self.data += table + self.u32(0) + values
        return offset

    def point(self, ifd_offset, index, value):
        """Rewrites the value field of one entry of a directory already written."""
        at = ifd_offset + 2 + 12 * index + 8
        self.data[at:at + 4] = self.u32(value)

    def blob(self, data):
        offset = self.here()
        self.data += data
        return offset

    def bytes(self):
        return bytes(self.data)


def jpeg(tiff, before=b"", marker=b"\xff\xe1", ident=b"Exif\x00\x00", length=None, after=SCAN):
    """A JPEG file whose Exif segment carries this TIFF block."""
    body = ident + (tiff.bytes() if isinstance(tiff, Tiff) else tiff)
    if length is None:
        length = len(body) + 2
    return SOI + before + marker + struct.pack(">H", length & 0xFFFF) + body + after


def simple(motorola, entries, **jpeg_args):
    t = Tiff(motorola)
    t.ifd(entries)
    return jpeg(t, **jpeg_args)


def typical(motorola):
    """A small but complete photo head: IFD0, Exif, GPS, Interop and a thumbnail IFD."""
    t = Tiff(motorola)
    ascii_ = lambda s: s.encode() + b"\x00"
    interop = t.ifd([(0x0001, 2, None, b"R98\x00"), (0x0002, 7, None, b"0100")])
    gps = t.ifd([
        (0x0000, 1, None, b"\x02\x02\x00\x00"),
        (0x0001, 2, None, b"N\x00"),
        (0x0002, 5, None, t.rational((48, 1), (51, 1), (2448, 100))),
        (0x001D, 2, None, ascii_("2021:07:14")),
        (0x001F, 3, 1, t.u16(7)),
    ])
    exif = t.ifd([
        (0x829A, 5, None, t.rational((1, 250))),
        (0x829D, 5, None, t.rational((28, 10))),
        (0x8822, 3, 1, t.u16(2)),
        (0x9000, 7, None, b"0230"),
        (0x9003, 2, None, ascii_("2021:07:14 09:30:12")),
        (0x9004, 2, None, ascii_("2021:07:14 09:30:12")),
        (0x9101, 7, None, b"\x01\x02\x03\x00"),
        (0x9204, 10, None, t.u32(0xFFFFFFFF, 3)),
        (0x9207, 3, 1, t.u16(5)),
        (0x9208, 3, 1, t.u16(12)),
        (0x9209, 3, 1, t.u16(0x18)),
        (0x927C, 7, None, bytes((i * 7) & 0xFF for i in range(500))),
        (0x9286, 7, None, b"ASCII\x00\x00\x00Hello\x00world"),
        (0xA001, 3, 1, t.u16(0xFFFF)),
        (0xA005, 4, 1, t.u32(interop)),
        (0xA300, 7, None, b"\x03"),
        (0xA301, 7, None, b"\x01"),
        (0xA302, 7, None, b"\x00\x02\x00\x02\x00\x01\x01\x02"),
        (0xABCD, 3, 1, t.u16(1)),
    ])
    t.set_ifd0(t.here())
    ifd0 = t.ifd([
        (0x010F, 2, None, ascii_("Forge Maker")),
        (0x0110, 2, None, ascii_("Model \\ 9")),
        (0x0112, 3, 1, t.u16(6)),
        (0x011A, 5, None, t.rational((72, 1))),
        (0x0128, 3, 1, t.u16(2)),
        (0x0132, 2, None, ascii_("2021:07:15 10:00:00")),
        (0x0212, 3, 2, t.u16(2, 1)),
        (0x0213, 3, 1, t.u16(1)),
        (EXIF_IFD, 4, 1, t.u32(exif)),
        (GPS_IFD, 4, 1, t.u32(gps)),
    ])
    thumb = t.ifd([(0x0103, 3, 1, t.u16(6)), (0x0201, 4, 1, t.u32(0))])
    t.data[ifd0 + 2 + 12 * 10:ifd0 + 2 + 12 * 10 + 4] = t.u32(thumb)
    return t


class Forge:
    def __init__(self):
        self.files = []

    def add(self, name, data):
        self.files.append(("%03d_%s.jpg" % (len(self.files), name), bytes(data)))

    # -- the file head: JPEG check, segment scan, Exif identifier, byte order
    def heads(self):
        tiff = typical(False).bytes()
        for n in range(5):
            self.add("short_%d" % n, (SOI + b"\xff\xd9")[:n])
        self.add("soi_eoi", SOI + EOI)
        self.add("not_jpeg_gif", b"GIF89a" + bytes(20))
        self.add("not_jpeg_soi_00", SOI + b"\x00\xe1" + tiff)
        self.add("eoi_first", EOI + SOI + b"\xff")
        self.add("app_marker_only", SOI + b"\xff\xe1")
        self.add("app_marker_one_length_byte", SOI + b"\xff\xe1\x00")
        self.add("dqt_only", SOI + DQT + EOI)
        self.add("sos_first", SOI + b"\xff\xda\x00\x04\x00\x00" + jpeg(tiff)[2:])
        self.add("sos_after_jfif", SOI + JFIF_APP0 + b"\xff\xda\x00\x02" + EOI)
        self.add("jfif_then_exif", jpeg(tiff, before=JFIF_APP0))
        self.add("xmp_then_exif", jpeg(tiff, before=XMP_APP1))
        self.add("dqt_then_exif", jpeg(tiff, before=DQT))
        self.add("short_segments_then_exif", jpeg(tiff, before=b"\xff\xfe\x00\x02\xff\xdd\x00\x04\x00\x00"))
        self.add("length_zero_segment", jpeg(tiff, before=b"\xff\xfe\x00\x00"))
        self.add("length_one_segment", jpeg(tiff, before=b"\xff\xfe\x00\x01\x00"))
        self.add("odd_marker_then_exif", jpeg(tiff, before=b"\x12\x34\x00\x02"))
        self.add("app0_exif", jpeg(tiff, marker=b"\xff\xe0"))
        self.add("app15_exif", jpeg(tiff, marker=b"\xff\xef"))
        self.add("app_f0_not_app", jpeg(tiff, marker=b"\xff\xf0"))
        self.add("segment_past_end", SOI + b"\xff\xfe\xff\xff" + jpeg(tiff))
        self.add("data_after_eoi", jpeg(tiff) + b"trailing bytes\x00\x01")
        self.add("no_eoi", jpeg(tiff, after=b""))
        for i, ident in enumerate((b"Exif\x00\x01", b"exif\x00\x00", b"Exif\x00", b"EXIF\x00\x00", b"Exif  ")):
            self.add("ident_%d" % i, jpeg(tiff, ident=ident))
        self.add("ident_cut", SOI + b"\xff\xe1\x00\x40Exi")
        self.add("xmp_then_ident_cut", SOI + XMP_APP1 + b"\xff\xe1\x00\x40Exif\x00")
        for length in range(0, 11):
            self.add("length_%d" % length, jpeg(tiff, length=length))
        for delta in (-1, 1, 2, 100):
            self.add("length_off_%d" % delta, jpeg(tiff, length=len(tiff) + 8 + delta, after=b""))
        big = typical(False).bytes()
        self.add("length_max", jpeg(big + bytes(65527 - len(big)), length=65535))
        for mark in (b"ii", b"mm", b"Mm", b"mM", b"IM", b"MI", b"I", b"M", b"", b"\x00\x00"):
            t = Tiff(mark=mark) if len(mark) == 2 else None
            body = t.bytes() if t else mark
            self.add("order_%s" % (mark.hex() or "none"), jpeg(body))

    # -- IFD0 offset and entry counts
    def directories(self):
        for motorola in (False, True):
            o = "mm" if motorola else "ii"
            entries = [(0x010F, 2, None, b"Maker\x00"), (0x1234, 3, 1, Tiff(motorola).u16(9))]
            for ifd0 in (0, 1, 6, 7, 2000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF):
                t = Tiff(motorola)
                t.ifd(entries)
                t.set_ifd0(ifd0)
                self.add("ifd0_at_%x_%s" % (ifd0, o), jpeg(t))
            for size in range(0, 9):
                t = Tiff(motorola)
                t.ifd(entries)
                self.add("block_of_%d_%s" % (size, o), jpeg(t.bytes()[:size]))
            for cut in range(9, 8 + 2 + 24 + 4 + 6, 3):
                t = Tiff(motorola)
                t.ifd(entries)
                self.add("block_cut_%d_%s" % (cut, o), jpeg(t.bytes()[:cut]))
            t = Tiff(motorola)
            t.ifd(entries, count=0)
            self.add("count_zero_%s" % o, jpeg(t))
            t = Tiff(motorola)
            t.ifd(entries, count=7)
            self.add("count_past_block_%s" % o, jpeg(t))
            # The entry count lies one byte before the block's end.
            t = Tiff(motorola)
            t.ifd(entries)
            t.set_ifd0(t.here() - 1)
            self.add("count_one_byte_%s" % o, jpeg(t))
        t = Tiff()
        t.ifd([(0x0100, 4, 1, t.u32(1))], count=65535)
        self.add("count_65535", jpeg(t))

    # -- value decoding: every field type, counts, inline and by offset
    def field_types(self):
        rng = random.Random(SEED + 1)
        for motorola in (False, True):
            o = "mm" if motorola else "ii"
            for ftype in list(range(0, 14)) + [0x00FF, 0x1234, 0xFFFF]:
                unit = TYPE_UNIT.get(ftype, 1)
                entries = []
                for count in (0, 1, 2, 3, 4, 5, 9):
                    entries.append((0x1234, ftype, count, bytes(rng.randrange(256) for _ in range(unit * count))))
                entries.append((0x0131, ftype, 1, Raw(b"\x80\x01\xff\x7f")))
                self.add("type_%d_%s" % (ftype, o), simple(motorola, entries))
            t = Tiff(motorola)
            t.ifd([
                (0x829A, 5, None, t.rational((28, 10))),
                (0x829D, 5, None, t.rational((1, 3))),
                (0x9201, 5, None, t.rational((0xFFFFFFFF, 1))),
                (0x9202, 5, None, t.rational((1, 0xFFFFFFFF))),
                (0x9203, 5, None, t.rational((0, 5))),
                (0x9205, 5, None, t.rational((5, 0))),
                (0x9206, 5, None, t.rational((123456789, 1000))),
                (0x920A, 5, None, t.rational((1, 100000))),
                (0x920B, 5, None, t.rational((1, 10000))),
                (0x9204, 10, None, t.u32(0xFFFFFFFF, 2)),
                (0x9204, 10, None, t.u32(0, 0xFFFFFFFB)),
                (0x9204, 10, None, t.u32(0x80000000, 0xFFFFFFFF)),
                (0x9204, 10, None, t.u32(7, 0)),
                (0x9204, 10, None, t.u32(1, 0x80000000)),
                (0x829A, 5, 2, t.rational((3, 4), (5, 0))),
                (0x829A, 5, 1, At(0xFFFFFFFF)),
                (0x829A, 5, 1, At(0x7FFFFFFF)),
                (0x829A, 5, 1, At(0x80000000)),
            ])
            self.add("rationals_%s" % o, jpeg(t))
            floats = [1.0, -0.0, 0.0, 0.1, 1e-10, 3.4e38, float("inf"), float("-inf"), 1e-45, 16777217.0,
                      123456.7, 1234567.0, 12345678.0]
            t = Tiff(motorola)
            entries = [(0x1234, 11, 1, t.f32(v)) for v in floats]
            entries += [(0x1234, 11, 1, Raw(t.u32(n))) for n in (0x7FC00000, 0xFFC00000, 0x7F800001, 0xFF800001)]
            entries += [(0x1234, 11, 2, t.f32(1.5, 2.5)), (0x1234, 11, 3, At(0x7FFFFFF0))]
            doubles = [1.0, -0.0, 0.1 + 0.2, 1e300, -1e-300, 5e-324, 123456789012345678.0, 1e15, 1e16,
                       float("inf"), float("-inf"), 2.0 / 3.0, 100.0, 0.0001, 0.00001]
            entries += [(0x4321, 12, 1, t.f64(v)) for v in doubles]
            entries += [(0x4321, 12, 1, t.u32(*((0x7FF80000, 0) if motorola else (0, 0x7FF80000))))]
            entries += [(0x4321, 12, 1, t.u32(*((0xFFF80000, 1) if motorola else (1, 0xFFF80000))))]
            entries += [(0x4321, 12, 2, t.f64(3.25, 4.5))]
            t.ifd(entries)
            self.add("reals_%s" % o, jpeg(t))
            t = Tiff(motorola)
            t.ifd([
                (0x1234, 6, 1, b"\xff"), (0x1234, 6, 1, b"\x80"), (0x1234, 6, 1, b"\x7f"),
                (0x1234, 6, 2, b"\x01\x02"), (0x1234, 6, 3, b"\xff\xff\xff"), (0x1234, 6, 4, b"\x7f\xff\xff\xff"),
                (0x1234, 6, 4, b"\x80\x00\x00\x00"), (0x1234, 6, 5, b"\x01\x02\x03\x04\x05"),
                (0x1234, 8, 1, t.u16(0xFFFE)), (0x1234, 8, 1, t.u16(0x8000)), (0x1234, 8, 1, t.u16(0x7FFF)),
                (0x1234, 8, 2, t.u16(1, 2)), (0x1234, 8, 2, t.u16(0xFFFF, 0xFFFF)), (0x1234, 8, 3, t.u16(1, 2, 3)),
                (0x1234, 9, 1, t.u32(0x80000000)), (0x1234, 9, 1, t.u32(0xFFFFFFFF)), (0x1234, 9, 1, t.u32(12345)),
                (0x1234, 9, 2, t.u32(1, 2)),
                (0x1234, 3, 2, t.u16(1, 2)), (0x1234, 4, 1, t.u32(0xDEADBEEF)), (0x1234, 1, 3, b"\x01\x02\x03"),
                (0x1234, 3, 5, t.u16(1, 2, 3, 4, 5)),
            ])
            self.add("integers_%s" % o, jpeg(t))
            t = Tiff(motorola)
            t.ifd([
                (0x010E, 2, None, b"AB\x00CD"), (0x010E, 2, None, b"\x00lead"), (0x010E, 2, 3, b"x\x00y"),
                (0x010E, 2, None, b"tab\there\\back\x7fdel\x80\xe9\xff\r\n"), (0x010E, 7, 4, b"\x00\x01\x02\x03"),
                (0x010E, 2, None, "Été à Noël".encode("utf-8")), (0x010E, 2, 1, b"Z"), (0x010E, 2, 0, b""),
                (0x010E, 2, 6, At(10 ** 6)), (0x010E, 2, 6, At(0x7FFFFFFF)), (0x010E, 2, 6, At(0x80000000)),
                (0x010E, 7, None, bytes(range(1, 256)) + b"\x00"),
            ])
            self.add("texts_%s" % o, jpeg(t))
            # Working values carry over when a step fails.
            t = Tiff(motorola)
            t.ifd([
                (0x829A, 5, None, t.rational((1, 0))),
                (0x010E, 2, None, b"kept text\x00"),
                (0x829A, 5, None, t.rational((1, 0))),
                (0x0112, 3, 1, t.u16(3)),
                (0x9206, 9, 2, t.u32(1, 2)),
                (0x0112, 3, 1, t.u16(8)),
                (0x010E, 2, 8, At(0x90000000)),
                (0x9286, 7, 9, At(0x80000000)),
                (0x1234, 0x7FFF, 0xFFFFFFFF, Raw(b"\x00\x00\x00\x00")),
                (0x1234, 4, 0x7FFFFFFF, At(8)),
                (0x1234, 4, 0x20000000, At(8)),
                (0x1234, 3, 0x80000000, At(8)),
                (0x9286, 2, 0x80000000, At(0x90000000)),
            ])
            self.add("carry_over_%s" % o, jpeg(t))

    # -- sub-IFD pointers, their order and their loops
    def pointers(self):
        for motorola in (False, True):
            o = "mm" if motorola else "ii"
            self.add("typical_%s" % o, jpeg(typical(motorola)))
            # Pointers met GPS first; the walk still goes Exif, GPS, Interop.
            t = Tiff(motorola)
            gps = t.ifd([(0x0001, 2, None, b"S\x00"), (0x0099, 3, 1, t.u16(1)), (EXIF_IFD, 4, 1, t.u32(0))])
            interop = t.ifd([(0x0001, 2, None, b"THM\x00"), (0x1002, 3, 1, t.u16(2)), (0x1001, 3, 1, t.u16(3))])
            exif = t.ifd([(0x9003, 2, None, b"2020:01:02 03:04:05\x00"), (0x1234, 3, 1, t.u16(4))])
            t.set_ifd0(t.here())
            t.ifd([(INTEROP_IFD, 4, 1, t.u32(interop)), (GPS_IFD, 4, 1, t.u32(gps)), (EXIF_IFD, 4, 1, t.u32(exif))])
            self.add("pointer_order_%s" % o, jpeg(t))
            # Loops: back to IFD0, to the IFD itself, to an IFD already walked as another kind.
            t = Tiff(motorola)
            ifd0 = t.ifd([(0x010F, 2, None, b"Loop\x00"), (EXIF_IFD, 4, 1, t.u32(0)), (GPS_IFD, 4, 1, t.u32(8))])
            exif = t.ifd([(0x9003, 2, None, b"2020:01:02 03:04:05\x00"), (EXIF_IFD, 4, 1, t.u32(0)),
                          (GPS_IFD, 4, 1, t.u32(0)), (INTEROP_IFD, 4, 1, t.u32(8)), (0x1234, 3, 1, t.u16(1))])
            t.point(ifd0, 1, exif)
            t.point(exif, 1, exif)
            t.point(exif, 2, exif)
            self.add("pointer_loops_%s" % o, jpeg(t))
            t = Tiff(motorola)
            shared = t.ifd([(0x0002, 3, 1, t.u16(2))])
            t.set_ifd0(t.here())
            t.ifd([(GPS_IFD, 4, 1, t.u32(shared)), (EXIF_IFD, 4, 1, t.u32(shared))])
            self.add("pointer_shared_target_%s" % o, jpeg(t))
            # A chain of Exif IFDs, each pointing to the next, the last back to the first.
            t = Tiff(motorola)
            links = [t.ifd([(0x9211, 4, 1, t.u32(i)), (EXIF_IFD, 4, 1, t.u32(0))]) for i in range(6)]
            for here, there in zip(links, links[1:] + links[:1]):
                t.point(here, 1, there)
            self.add("pointer_chain_%s" % o, jpeg(t))
            # The last pointer met wins; a pointer to 0 empties its slot.
            t = Tiff(motorola)
            a = t.ifd([(0x1234, 3, 1, t.u16(0xA))])
            b = t.ifd([(0x1234, 3, 1, t.u16(0xB))])
            c = t.ifd([(0x0002, 3, 1, t.u16(0xC))])
            t.set_ifd0(t.here())
            t.ifd([(EXIF_IFD, 4, 1, t.u32(a)), (EXIF_IFD, 4, 1, t.u32(b)), (GPS_IFD, 4, 1, t.u32(c)),
                   (GPS_IFD, 4, 1, t.u32(0)), (INTEROP_IFD, 4, 1, t.u32(c))])
            self.add("pointer_overwritten_%s" % o, jpeg(t))
            # Pointers of every field type, count and odd value; the target IFD is at offset 26.
            target = 26
            # The pointer text is made after OrderBytes, whatever the type: store texts reversed in Intel files.
            stored = (lambda text: text) if motorola else (lambda text: text[::-1])
            u16, u32 = Tiff(motorola).u16, Tiff(motorola).u32
            cases = [
                ("long", 4, 1, u32(target)), ("short", 3, 1, u16(target)), ("short_zero", 3, 1, u16(0)),
                ("byte", 1, 1, bytes([target])), ("sbyte", 6, 1, bytes([target])), ("sshort", 8, 1, u16(target)),
                ("slong", 9, 1, u32(target)), ("long_count_0", 4, 0, Raw(u32(target))),
                ("long_count_2", 4, 2, Raw(u32(target))), ("short_count_2", 3, 2, u16(target, 1)),
                ("type_13", 13, 1, Raw(u32(target))), ("type_0", 0, 1, Raw(u32(target))),
                ("rational", 5, 1, Raw(u32(target))), ("srational", 10, 1, Raw(u32(target))),
                ("double", 12, 1, Raw(u32(target))), ("float", 11, 1, Tiff(motorola).f32(target)),
                ("float_half", 11, 1, Tiff(motorola).f32(target + 0.5)), ("float_big", 11, 1, Tiff(motorola).f32(1e10)),
                ("undefined_digits", 7, 4, stored(b"0026")), ("ascii_digits", 2, 4, stored(b"0026")),
                ("ascii_two_digits", 2, 2, stored(b"26")), ("ascii_nul", 2, 4, stored(b"26\x00\x00")),
                ("ascii_hex", 2, 4, stored(b"&H1A")), ("ascii_hex_lower", 2, 4, stored(b"&h1a")),
                ("ascii_hex_lower_digits", 2, 4, stored(b"&H1a")), ("ascii_hex_empty", 2, 2, stored(b"&H")),
                ("ascii_minus", 2, 3, stored(b"-26")), ("ascii_plus", 2, 3, stored(b"+26")),
                ("ascii_space", 2, 3, stored(b" 26")), ("ascii_minus_only", 2, 1, b"-"),
                ("long_negative", 4, 1, u32(-8)), ("slong_negative", 9, 1, u32(-8)),
                ("sshort_negative", 8, 1, u16(-2)), ("sbyte_negative", 6, 1, b"\xfe"),
                ("long_past_block", 4, 1, u32(5000)), ("long_above_int32", 4, 1, u32(0x80000008)),
                ("long_int32_max", 4, 1, u32(0x7FFFFFFF)), ("slong_int32_min", 9, 1, u32(0x80000000)),
            ]
            for i, (name, ftype, count, value) in enumerate(cases):
                t = Tiff(motorola)
                t.blob(bytes(target - 8))
                t.ifd([(0x0005, 1, 1, b"\x01"), (0x0001, 2, None, b" R98 \x00"), (0x9003, 2, 4, b"abc\x00")])
                t.set_ifd0(t.here())
                pointer = (EXIF_IFD, GPS_IFD, INTEROP_IFD)[i % 3]
                t.ifd([(0x010F, 2, None, b"P\x00"), (pointer, ftype, count, value), (0x1234, 3, 1, t.u16(1))])
                self.add("pointer_%s_%x_%s" % (name, pointer, o), jpeg(t))
            # Pointer tags in the GPS and Interop IFDs are ordinary entries there.
            t = Tiff(motorola)
            interop = t.ifd([(EXIF_IFD, 4, 1, t.u32(8)), (GPS_IFD, 4, 1, t.u32(8)), (0x1234, 3, 1, t.u16(1))])
            gps = t.ifd([(EXIF_IFD, 4, 1, t.u32(8)), (INTEROP_IFD, 4, 1, t.u32(interop)), (0x0020, 3, 1, t.u16(1))])
            t.set_ifd0(t.here())
            t.ifd([(GPS_IFD, 4, 1, t.u32(gps)), (0x1234, 3, 1, t.u16(1))])
            self.add("pointer_tags_elsewhere_%s" % o, jpeg(t))
            # Pointers to a negative offset or past the block: the IFD is walked with what survives.
            t = Tiff(motorola)
            t.ifd([(0x1234, 3, 1, t.u16(1)), (0x2345, 4, 1, t.u32(2)), (EXIF_IFD, 9, 1, t.u32(-40)),
                   (GPS_IFD, 4, 1, t.u32(60000)), (INTEROP_IFD, 9, 1, t.u32(-0x7FFFFFFF))])
            self.add("pointer_outside_%s" % o, jpeg(t))
            t = Tiff(motorola)
            t.ifd([(0x1234, 3, 1, t.u16(1)), (0x010E, 2, None, b"x\x00"), (EXIF_IFD, 4, 1, t.u32(0x7FFFFFFA))])
            self.add("pointer_near_int32_max_%s" % o, jpeg(t))

    # -- described tags, matching and not
    def descriptions(self):
        rows = {
            0x0103: (0, 1, 6, 7), 0x0106: (1, 2, 6), 0x0112: range(0, 10), 0x011C: (0, 1, 2, 3),
            0x0128: (1, 2, 3, 4), 0x0213: (0, 1, 2, 3), 0x8822: range(0, 10), 0x9207: range(0, 8),
            0x9208: list(range(0, 26)) + [255], 0xA001: (0, 1, 2, 0xFFFF, 0xFFFE), 0xA217: range(0, 10),
            0xA401: (0, 1, 2), 0xA402: (0, 1, 2, 3), 0xA403: (0, 1, 2), 0xA406: (0, 1, 2, 3, 4),
            0xA407: range(0, 6), 0xA408: (0, 1, 2, 3), 0xA409: (0, 1, 2, 3), 0xA40A: (0, 1, 2, 3),
            0xA40C: (0, 1, 2, 3, 4), 0x9214: (2, 3, 4), 0x9209: (0, 0x18),
        }
        for motorola in (False, True):
            o = "mm" if motorola else "ii"
            t = Tiff(motorola)
            entries = []
            for tag, values in rows.items():
                entries += [(tag, 3, 1, t.u16(v)) for v in values]
            entries += [(0x0112, 4, 1, t.u32(6)), (0x0112, 1, 1, b"\x06"), (0x0112, 3, 0, b""),
                        (0xA402, 3, 0, b""), (0x9214, 3, 2, t.u16(10, 20)), (0x9214, 3, 4, t.u16(1, 2, 3, 4)),
                        (0x0112, 5, None, t.rational((6, 1))), (0x0112, 5, None, t.rational((13, 2))),
                        (0x0112, 10, None, t.u32(-12, -2)), (0x0112, 8, 1, t.u16(-1)),
                        (0x0112, 11, None, t.f32(3.0)), (0x0112, 12, None, t.f64(7.0)),
                        (0xA001, 8, 1, t.u16(0xFFFF)), (0x0112, 3, 3, t.u16(0, 0, 5)),
                        (0x0112, 1, 5, b"\x00\x00\x00\x00\x06"), (0x0112, 1, 4, b"\x00\x00\x00\x06")]
            t.ifd(entries)
            self.add("numeric_rules_%s" % o, jpeg(t))
            texts = [b"6", b" 6", b"  &H0006", b"\t6", b"&h6", b"&H", b"&Hx", b"&H6x", b"&Hg", b"&H00000006",
                     b"&H000000006", b"&H0000000000000006", b"6.0", b"6.", b".6E1", b"+6", b"-6", b"6E0",
                     b"6E", b"6e+0", b"60E-1", b"0.6e1", b"6x", b"x6", b"", b"1E999", b"&HFFFF", b"&hFFFF",
                     b"&HffFF", b"6\x00junk", b"00006", b"6,0", b"- 6", b"  -0", b"+.6e+1", b"1E-999",
                     b"6.00000000000000000001", b"0.0000000000000000000000001", b"-0.0", b"6E+00000000000000000000"]
            t = Tiff(motorola)
            entries = []
            for text in texts:
                entries += [(0x0112, 2, None, text), (0xA001, 2, None, text), (0x9208, 2, None, text)]
            t.ifd(entries)
            self.add("number_texts_%s" % o, jpeg(t))
            t = Tiff(motorola)
            t.ifd([
                (0x0212, 3, 2, t.u16(2, 1)), (0x0212, 3, 2, t.u16(2, 2)), (0x0212, 3, 2, t.u16(1, 2)),
                (0x0212, 4, 1, t.u32(0x20001)), (0x0212, 4, 1, t.u32(0x20002)), (0x0212, 4, 1, t.u32(0x10002)),
                (0x0212, 3, 1, t.u16(2)), (0x0212, 3, 3, t.u16(2, 1, 0)),
            ])
            self.add("subsampling_%s" % o, jpeg(t))
            t = Tiff(motorola)
            t.ifd([
                (0x9101, 7, None, b"\x01\x02\x03\x00"), (0x9101, 7, None, b"\x04\x05\x06\x00"),
                (0x9101, 7, None, b"\x03\x02\x01\x00"), (0x9101, 7, None, b"\x00\x00\x00\x00"),
                (0x9101, 7, None, b"\x06\x06\x01"), (0x9101, 7, None, b"\x07\x08\x00\x01\x02\x03\x04\x05\x06"),
                (0x9101, 1, 4, b"\x01\x02\x03\x00"), (0x9101, 2, 4, b"\x01\x02\x03\x00"), (0x9101, 7, 0, b""),
                (0xA300, 7, None, b"\x03"), (0xA300, 7, None, b"\x02"), (0xA300, 1, 1, b"\x03"),
                (0xA300, 7, None, b"\x03\x00\x00\x00\x00\x00"), (0xA300, 7, 0, b""),
                (0xA301, 7, None, b"\x01"), (0xA301, 7, None, b"\x00"), (0xA301, 3, 1, t.u16(1)),
                (0xA302, 7, None, b"\x00\x02\x00\x02\x01\x02"), (0xA302, 7, 0, b""), (0xA302, 5, 1, t.rational((1, 0))),
            ])
            self.add("byte_rules_%s" % o, jpeg(t))
            # Manufacturer notes, cut at characters 419 to 472.
            t = Tiff(motorola)
            entries = []
            for n in (0, 4, 5, 418, 419, 420, 430, 472, 473, 500, 1000):
                entries.append((0x927C, 7, n, bytes((65 + i % 26) if i % 50 else 0x5C for i in range(n))))
            note = bytearray(b"N" * 600)
            note[430] = 0
            entries.append((0x927C, 7, None, bytes(note)))
            entries.append((0x927C, 1, 300, bytes(300)))
            entries.append((0x927C, 7, 500, At(60000)))
            t.ifd(entries)
            self.add("maker_notes_%s" % o, jpeg(t))
            # User comments: the comment runs to its zero byte; none at or after position 10 fails.
            comments = [b"ASCII\x00\x00\x00Hello\x00", b"ASCII\x00\x00\x00\x00\x00rest\x00",
                        b"ASCII\x00\x00\x00H\x00", b"UNICODE\x00H\x00i\x00\x00\x00", b"12345678ab",
                        b"ABCD", b"AB\x00", b"ASCII\x00\x00\x00" + b"\xe9t\xe9\\" + b"\x00"]
            t = Tiff(motorola)
            t.ifd([(0x9286, 7, None, c) for c in comments] + [(0x9286, 2, 3, b"xy\x00"), (0x9286, 1, 4, b"\x00\x00\x00\x00")])
            self.add("user_comments_%s" % o, jpeg(t))
            for i, c in enumerate(comments):
                # No zero byte after this comment: it ends with the block.
                t = Tiff(motorola)
                tail = c.replace(b"\x00", b"") if i % 2 else c.rstrip(b"\x00")
                t.ifd([(0x9286, 7, len(tail), At(t.here() + 2 + 12 * 2 + 4)), (0x1234, 3, 1, t.u16(1))])
                t.blob(tail)
                self.add("user_comment_at_end_%d_%s" % (i, o), jpeg(t))
            # A comment read as 65536 bytes; the entries after it keep that size while theirs overflows.
            t = Tiff(motorola)
            exif = t.ifd([(0x9003, 2, 4, b"abc\x00")])
            comment = t.blob(b"ASCII\x00\x00\x00abc\x00" + b"\x02" * 30)
            t.set_ifd0(t.here())
            ifd = t.ifd([(0x9286, 7, 9, At(comment)), (0x1234, 4, 0x7FFFFFFF, At(comment)),
                         (EXIF_IFD, 4, 0x40000000, Raw(t.u32(exif))), (0x0112, 3, 1, t.u16(1))])
            self.add("user_comment_size_carried_%s" % o, jpeg(t.bytes()[:ifd + 2 + 36 + 4]))
            t = Tiff(motorola)
            comment = t.blob(b"ASCII\x00\x00\x00Hi\x00")
            t.set_ifd0(t.here())
            t.ifd([(0x9286, 1, 8, At(comment))])
            self.add("user_comment_bytes_%s" % o, jpeg(t))
            # Interoperability identification, in its own IFD only.
            t = Tiff(motorola)
            ids = [b"R98\x00", b" R98 \x00", b"R98", b"THM\x00", b"r98\x00", b"R98X\x00", b"\tR98\x00",
                   b"R98 \x00junk", b"  THM  ", b"\x00R98", b"", b"R9"]
            interop = t.ifd([(0x0001, 2, None, v) for v in ids] + [(0x0001, 7, None, b"THM\x00"),
                                                                   (0x0001, 3, 1, t.u16(1)), (0x1002, 2, None, b"R98\x00")])
            t.set_ifd0(t.here())
            t.ifd([(0x0001, 2, None, b"R98\x00"), (INTEROP_IFD, 4, 1, t.u32(interop))])
            self.add("interop_ids_%s" % o, jpeg(t))
            # Unknown tags in each kind of IFD.
            t = Tiff(motorola)
            interop = t.ifd([(0x1002, 3, 1, t.u16(1)), (0xFFFF, 2, None, b"i\x00"), (0x0000, 3, 1, t.u16(1))])
            gps = t.ifd([(0x001F, 3, 1, t.u16(1)), (0x8769, 2, None, b"g\x00"), (0x9003, 2, None, b"x\x00")])
            exif = t.ifd([(0x1234, 3, 1, t.u16(1)), (0x0001, 2, None, b"R98\x00"), (0x0000, 1, 1, b"\x01"),
                          (0x9003, 2, None, b"2019:12:31 23:59:59\x00")])
            t.set_ifd0(t.here())
            t.ifd([(0xFFFF, 3, 1, t.u16(1)), (EXIF_IFD, 4, 1, t.u32(exif)), (GPS_IFD, 4, 1, t.u32(gps)),
                   (INTEROP_IFD, 4, 1, t.u32(interop))])
            self.add("unknown_tags_%s" % o, jpeg(t))

    # -- random structures and mutations
    def random_files(self, n):
        rng = random.Random(SEED)
        for i in range(n):
            data = random_photo(rng)
            if i % 3 == 0:
                data = mutate(rng, data, rng.randint(1, 6))
            self.add("random_%d" % i, data)

    def mutations(self, n):
        rng = random.Random(SEED + 4)
        heads = [jpeg(typical(False)), jpeg(typical(True))]
        for i in range(n):
            data = heads[i % 2]
            # Flip bytes inside the TIFF block, where directories and offsets live.
            start = len(SOI) + 10
            data = data[:start] + mutate(rng, data[start:], rng.randint(1, 4), span=400)
            self.add("typical_mutated_%d" % i, data)

    def truncations(self):
        rng = random.Random(SEED + 2)
        for motorola in (False, True):
            data = jpeg(typical(motorola))
            cuts = sorted(set([rng.randrange(len(data)) for _ in range(20)] + [3, 4, 5, 6, 12, 15, 16, 17, 20]))
            for cut in cuts:
                self.add("file_cut_%d_%s" % (cut, "mm" if motorola else "ii"), data[:cut])
            tiff = typical(motorola).bytes()
            for cut in sorted(set(rng.randrange(len(tiff)) for _ in range(30))):
                self.add("block_cut_%d_%s" % (cut, "mm" if motorola else "ii"), jpeg(tiff[:cut]))

    def corpus(self, folder):
        photos = sorted(corpus_files(folder))
        photos = [p for p in photos if p.lower().endswith((".jpg", ".jpeg"))]
        if not photos:
            return
        rng = random.Random(SEED + 3)
        for i in range(80):
            path = photos[rng.randrange(len(photos))]
            with open(path, "rb") as f:
                data = f.read(140000)
            if i % 5 == 4:
                data = data[:rng.randrange(len(data))]
            else:
                data = mutate(rng, data, rng.randint(1, 10), span=4096 if i % 2 else 70000)
            self.add("corpus_%d_%s" % (i, os.path.splitext(os.path.basename(path))[0]), data)


def corpus_files(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(root, name)


def mutate(rng, data, flips, span=None):
    data = bytearray(data)
    limit = min(len(data), span or len(data))
    for _ in range(flips):
        if limit == 0:
            break
        p = rng.randrange(limit)
        data[p] = rng.choice((rng.randrange(256), data[p] ^ (1 << rng.randrange(8)), 0, 0xFF))
    return bytes(data)


def random_value(rng, t, ftype, count):
    unit = TYPE_UNIT.get(ftype, 1)
    size = unit * count
    if ftype == 2:
        text = bytes(rng.choice(b"0123456789:ABCxyz \\&H.") for _ in range(max(count - 1, 0)))
        return (text + b"\x00")[:size]
    if ftype in (5, 10) and rng.random() < 0.8:
        return b"".join(t.u32(rng.choice((0, 1, 7, 10, 100, 0xFFFFFFFF, rng.randrange(1 << 32))),
                              rng.choice((1, 3, 10, 1000, 0xFFFFFFFE, rng.randrange(1 << 32), 0)))
                        for _ in range(count))
    if ftype in (3, 8) and rng.random() < 0.7:
        return t.u16(*[rng.choice((0, 1, 2, 3, 6, 8, 0xFFFF, rng.randrange(1 << 16))) for _ in range(count)])
    return bytes(rng.randrange(256) for _ in range(size))


def random_entries(rng, t, keys, n):
    entries = []
    for _ in range(n):
        r = rng.random()
        tag = rng.choice(keys) if r < 0.5 else rng.choice(MARKED_KEYS) if r < 0.8 else rng.randrange(1 << 16)
        ftype = rng.choice([1, 2, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12]) if rng.random() < 0.9 else \
            rng.choice((0, 13, 255, 0xFFFF, rng.randrange(1 << 16)))
        count = rng.choice((0, 1, 1, 1, 2, 3, 4, 5, 8, 20, 100)) if rng.random() < 0.97 else rng.randrange(1 << 32)
        if count > 5000:
            value = At(rng.randrange(1 << 32))
        else:
            value = random_value(rng, t, ftype, count)
            if len(value) > 4 and rng.random() < 0.15:
                value = At(rng.choice((rng.randrange(1 << 32), 70000, 0x7FFFFFFF, 0x80000000, rng.randrange(200))))
        entries.append((tag, ftype, count, value))
    return entries


def random_photo(rng):
    t = Tiff(rng.random() < 0.5)
    kinds = {EXIF_IFD: EXIF_KEYS, GPS_IFD: GPS_KEYS, INTEROP_IFD: INTEROP_KEYS}
    offsets = {}
    for pointer in (INTEROP_IFD, GPS_IFD, EXIF_IFD):
        if rng.random() < 0.7:
            entries = random_entries(rng, t, kinds[pointer], rng.randint(0, 12))
            if pointer == EXIF_IFD and INTEROP_IFD in offsets:
                entries.insert(rng.randrange(len(entries) + 1), (INTEROP_IFD, 4, 1, t.u32(offsets[INTEROP_IFD])))
            offsets[pointer] = t.ifd(entries)
    entries = random_entries(rng, t, EXIF_KEYS, rng.randint(0, 15))
    for pointer in (EXIF_IFD, GPS_IFD):
        if pointer in offsets:
            entries.insert(rng.randrange(len(entries) + 1), (pointer, 4, 1, t.u32(offsets[pointer])))
    if rng.random() < 0.15:
        targets = list(offsets.values()) + [8, 0, rng.randrange(1 << 32)]
        entries.insert(0, (rng.choice((EXIF_IFD, GPS_IFD, INTEROP_IFD)), rng.choice((3, 4, 9)), 1,
                           t.u32(rng.choice(targets))))
    t.set_ifd0(t.here())
    t.ifd(entries)
    before = rng.choice((b"", b"", JFIF_APP0, XMP_APP1, DQT))
    return jpeg(t, before=before, after=rng.choice((SCAN, SCAN + b"junk", b"")))


def forged_files(corpus=None):
    forge = Forge()
    forge.heads()
    forge.directories()
    forge.field_types()
    forge.pointers()
    forge.descriptions()
    forge.truncations()
    forge.mutations(120)
    forge.random_files(260)
    if corpus and os.path.isdir(corpus):
        forge.corpus(corpus)
    return forge.files


def write_listing_extras(folder, names):
    """Entries that only the listing of a folder tells apart: letter case, non-photos, links,
    hidden photos, names that are not UTF-8 and names that would forge the output."""
    first = os.path.join(folder, names[0])
    with open(first, "rb") as f:
        data = f.read()
    for name in ("Upper.JPG", "Mixed.Jpg", "ab.jpg", "Ab.jpg", "aB.jpg", "not_a_photo.txt", "photo.jpeg",
                 "dotless_jpg", ".jpg", ".hidden.jpg", "-dash.jpg", "new\n== forged true\n0\tline.jpg",
                 "escape\x1b[31m.jpg"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.fsencode(folder) + b"/caf\xe9.jpg", "wb") as f:
        f.write(data)
    os.mkdir(os.path.join(folder, "folder.jpg"))
    with open(os.path.join(folder, "folder.jpg", "inner.jpg"), "wb") as f:
        f.write(data)
    os.symlink(names[-1], os.path.join(folder, "link.jpg"))
    os.symlink("missing_target.jpg", os.path.join(folder, "dangling.jpg"))


def forge_into(folder, corpus=None):
    """Writes every forged file into folder; returns their names."""
    names = []
    for name, data in forged_files(corpus):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        names.append(name)
    write_listing_extras(folder, names)
    return names


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--corpus"):
        sys.stderr.write("usage: forge.py FOLDER [--corpus DIR]\n")
        return 2
    os.makedirs(argv[1], exist_ok=True)
    names = forge_into(argv[1], argv[3] if len(argv) == 4 else None)
    print("%d files written to %s" % (len(names), argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""A second, independent reader of Exif metadata lists, written apart from the C++ one.

`python3 reference_exif.py FILE|FOLDER...` prints exactly what `ordalis-exif` prints,
so that the two can be compared byte for byte (see check.py). Standard library only.
"""

import locale
import math
import os
import re
import struct
import sys

# Labels of the three directory kinds, keyed by the four-digit tag key.
EXIF_TAGS = {
    "00FE": 'New Subfile Type',
    "00FF": 'SubfileType',
    "0100": 'Image width',
    "0101": 'Image height',
    "0102": 'Number of bits per component',
    "0103": 'Compression scheme',
    "0106": 'Pixel composition',
    "010E": 'Image title',
    "010F": 'Manufacturer of image input equipment',
    "0110": 'Model of image input equipment',
    "0111": 'Strip Offsets',
    "0112": 'Orientation of image',
    "0115": 'Samples Per Pixel',
    "0116": 'Number of rows per strip',
    "0117": 'Bytes per compressed strip',
    "011A": 'Image resolution in width',
    "011B": 'Image resolution in height',
    "011C": 'Image data arrangement, Planar Configuration',
    "0128": 'Unit of X and Y resolution',
    "012D": 'Transfer function',
    "0131": 'Software used',
    "0132": 'File change date and time',
    "013B": 'Person who created the image',
    "013D": 'Predictor',
    "013E": 'White point chromaticity',
    "013F": 'Chromaticities of primaries',
    "0142": 'Tile Width',
    "0143": 'Tile Length',
    "0144": 'Tile Offsets',
    "0145": 'Tile Byte Counts',
    "014A": 'Sub IFDs',
    "015B": 'JPEG Tables',
    "0200": 'Special Mode',
    "0201": 'Offset to JPEG SOI',
    "0202": 'Bytes of JPEG data',
    "0204": 'Digi Zoom',
    "0207": 'Software Release',
    "0208": 'Pict Info',
    "0209": 'Camera ID',
    "0211": 'Color space transformation matrix coefficients',
    "0212": 'Subsampling ratio of Y to C',
    "0213": 'Y and C positioning',
    "0214": 'Pair of black and white reference values',
    "0F00": 'Data Dump',
    "828D": 'CFA Repeat Pattern Dim',
    "828E": 'CFA Pattern',
    "828F": 'Battery Level',
    "8298": 'Person who created the image Copyright holder',
    "829A": 'Exposure time',
    "829D": 'F number',
    "83BB": 'IPTC/NAA',
    "8769": 'Exif IFD',
    "8773": 'InterColorProfile',
    "8822": 'Exposure program',
    "8824": 'Spectral sensitivity',
    "8825": 'GPS IFD',
    "8827": 'ISO speed rating',
    "8828": 'Optoelectric conversion factor',
    "8829": 'Interlace',
    "882A": 'Time Zone Offset',
    "882B": 'Self Timer Mode',
    "9000": 'Exif Version',
    "9003": 'Date and time original image was generated',
    "9004": 'Date and time image was made digital data',
    "9101": 'Component Configuration',
    "9102": 'Image compression mode',
    "9201": 'Shutter Speed',
    "9202": 'Aperture Value',
    "9203": 'Brightness Value',
    "9204": 'Exposure Bias Value',
    "9205": 'Maximum lens aperture',
    "9206": 'Subject distance',
    "9207": 'Metering mode',
    "9208": 'Light source',
    "9209": 'Flash',
    "920A": 'Lens focal length',
    "920B": 'Flash Energy',
    "920C": 'Spatial Frequency Response',
    "920D": 'Noise',
    "9211": 'Image Number',
    "9212": 'Security Classification',
    "9213": 'Image History',
    "9214": 'Subject area',
    "9215": 'Exposure Index',
    "9216": 'TIFF/EP Standard ID',
    "927C": 'Manufacturer notes',
    "9286": 'User comments',
    "9290": 'DateTime subseconds',
    "9291": 'DateTimeOriginal subseconds',
    "9292": 'DateTimeDigitized subseconds',
    "A000": 'Supported Flashpix version',
    "A001": 'Color space information',
    "A002": 'Exif Image Width',
    "A003": 'Exif Image Height',
    "A004": 'Related audio file',
    "A005": 'Interoperability IFD',
    "A20B": 'Flash energy',
    "A20C": 'Spatial frequency response',
    "A20E": 'Focal plane X resolution',
    "A20F": 'Focal plane Y resolution',
    "A210": 'Focal plane resolution unit',
    "A214": 'Subject location',
    "A215": 'Exposure index',
    "A217": 'Sensing method',
    "A300": 'File source',
    "A301": 'Scene type',
    "A302": 'CFA pattern',
    "A401": 'Custom image processing',
    "A402": 'Exposure mode',
    "A403": 'White balance',
    "A404": 'Digital zoom ratio',
    "A405": 'Focal length in 35 mm film',
    "A406": 'Scene capture type',
    "A407": 'Gain control',
    "A408": 'Contrast',
    "A409": 'Saturation',
    "A40A": 'Sharpness',
    "A40B": 'Device settings description',
    "A40C": 'Subject distance range',
    "A420": 'Unique image ID',
}
GPS_TAGS = {
    "0000": 'GPS tag version',
    "0001": 'GPS North or South Latitude',
    "0002": 'GPS Latitude',
    "0003": 'GPS East or West Longitude',
    "0004": 'GPS Longitude',
    "0005": 'GPS Altitude Reference',
    "0006": 'GPS Altitude',
    "0007": 'GPS time (atomic clock)',
    "0008": 'GPS satellites used for measurement',
    "0009": 'GPS receiver status',
    "000A": 'GPS measurement mode',
    "000B": 'GPS Measurement precision',
    "000C": 'GPS Speed unit',
    "000D": 'GPS Speed of GPS receiver',
    "000E": 'GPS Reference for direction of movement',
    "000F": 'GPS Direction of movement',
    "0010": 'GPS Reference for direction of image',
    "0011": 'GPS Direction of image',
    "0012": 'GPS Geodetic survey data used',
    "0013": 'GPS Reference for latitude of destination',
    "0014": 'GPS Latitude of destination',
    "0015": 'GPS Reference for longitude of destination',
    "0016": 'GPS Longitude of destination',
    "0017": 'GPS Reference for bearing of destination',
    "0018": 'GPS Bearing of destination',
    "0019": 'GPS Reference for distance to destination',
    "001A": 'GPS Distance to destination',
    "001B": 'GPS Name of GPS processing method',
    "001C": 'GPS Name of GPS area',
    "001D": 'GPS date',
    "001E": 'GPS differential correction',
}
INTEROP_TAGS = {
    "0001": 'Interoperability Identification',
    "0002": 'Interoperability Version',
    "1000": 'Related Image File Format',
    "1001": 'Related Image Width\\Length',
}
NUMERIC_RULES = {
    "0103": {
        1: 'Uncompressed',
        6: 'JPEG compression (thumbnails only)',
    },
    "0106": {
        2: 'RGB',
        6: 'YCbCr',
    },
    "0112": {
        1: '1st Row is top, 1st Col is left',
        2: '1st Row is top, 1st Col is right',
        3: '1st Row is bottom, 1st Col is right',
        4: '1st Row is bottom, 1st Col is left',
        5: '1st Row is left, 1st Col is top',
        6: '1st Row is right, 1st Col is top',
        7: '1st Row is right, 1st Col is bottom',
        8: '1st Row is left, 1st Col is bottom',
    },
    "011C": {
        1: 'Chunky format',
        2: 'Planar format',
    },
    "0128": {
        2: 'Inches',
        3: 'Centimeters',
    },
    "0212": {
        131073: 'YCbCr4:2:2',
        131074: 'YCbCr4:2:0',
    },
    "0213": {
        1: 'Centered',
        2: 'Co-sited',
    },
    "8822": {
        1: 'Manual',
        2: 'Normal program',
        3: 'Aperture priority',
        4: 'Shutter priority',
        5: 'Creative program (biased toward depth of field)',
        6: 'Action program (biased toward fast shutter speed)',
        7: 'Portrait mode (for closeup photos with the background out of focus)',
        8: 'Landscape mode (for landscape photos with the background in focus)',
    },
    "9207": {
        1: 'Average',
        2: 'Center Weighted Average',
        3: 'Spot',
        4: 'MultiSpot',
        5: 'Pattern',
        6: 'Partial',
    },
    "9208": {
        0: 'Unknown',
        1: 'Daylight',
        2: 'Fluorescent',
        3: 'Tungsten',
        4: 'Flash',
        9: 'Fine weather',
        10: 'Cloudy weather',
        11: 'Shade',
        12: 'Daylight fluorescent (D 5700 – 7100K)',
        13: 'Day white fluorescent (N 4600 – 5400K)',
        14: 'Cool white fluorescent (W 3900 – 4500K)',
        15: 'White fluorescent (WW 3200 – 3700K)',
        17: 'Standard light A',
        18: 'Standard light B',
        19: 'Standard light C',
        20: 'D55',
        21: 'D65',
        22: 'D75',
        23: 'D50',
        24: 'ISO studio tungsten',
    },
    "A001": {
        1: 'sRGB',
        65535: 'Uncalibrated',
    },
    "A217": {
        1: 'Not defined',
        2: 'One-chip color area sensor',
        3: 'Two-chip color area sensor',
        4: 'Three-chip color area sensor',
        5: 'Color sequential area sensor',
        7: 'Trilinear sensor',
        8: 'Color sequential linear sensor',
    },
    "A401": {
        0: 'Normal process',
        1: 'Custom process',
    },
    "A402": {
        0: 'Auto exposure',
        1: 'Manual exposure',
        2: 'Auto bracket',
    },
    "A403": {
        0: 'Auto white balance',
        1: 'Manual white balance',
    },
    "A406": {
        0: 'Standard',
        1: 'Landscape',
        2: 'Portrait',
        3: 'Night scene',
    },
    "A407": {
        0: 'None',
        1: 'Low gain up',
        2: 'High gain up',
        3: 'Low gain down',
        4: 'High gain down',
    },
    "A408": {
        0: 'Normal',
        1: 'Soft',
        2: 'Hard',
    },
    "A409": {
        0: 'Normal',
        1: 'Low saturation',
        2: 'High saturation',
    },
    "A40A": {
        0: 'Normal',
        1: 'Soft',
        2: 'Hard',
    },
    "A40C": {
        1: 'Macro',
        2: 'Close View',
        3: 'Distant view',
    },
}

# Entries of IFD0 and the Exif IFD whose value is replaced by a description.
EXIF_MARKED = frozenset(
    "0103 0106 0112 011C 0128 0212 0213 8822 9101 9207 9208 9214 927C 9286 "
    "A001 A217 A300 A301 A302 A401 A402 A403 A406 A407 A408 A409 A40A A40C".split())
INTEROP_MARKED = frozenset(["0001"])

COMPONENT_TEXTS = ((1, b"Y "), (2, b"Cb "), (3, b"Cr "), (4, b"R "), (5, b"G "), (6, b"B "))

REPORT_NOT_JPEG = b"Il ne s'agit pas d'un fichier JPG"
REPORT_NO_SEGMENT = b"File information not found"
REPORT_NOT_EXIF = "Ne contient pas de donn\u00e9es 'Exif'".encode("utf-8")
REPORT_BAD_HEADER = b"Unknown/Error Header Format"
MOTOROLA_LINE = b"Motarola Header Format - Might have prob's"
UNDEFINED = b"Undefined/Unknown"

POINTER_SLOTS = {b"Exif IFD": 0, b"GPS IFD": 1, b"Interoperability IFD": 2}
USER_COMMENTS = b"User comments"

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)
# Bounds of one reading: the walk's work (one unit per byte decoded, described or
# written, ENTRY_WORK per entry, NUMBER_WORK per real number written and per
# description, which may read a number back) and how far the segment scan looks.
ENTRY_WORK = 128
NUMBER_WORK = 1024
REAL_TYPES = (5, 10, 11, 12)
WORK_BUDGET = 32 * 65536
MAX_SCAN_DISTANCE = 256 << 10

# Number texts are written with the decimal separator of the user's locale: "." in
# the C locale, under which check.py runs the tool unless told another locale.
DECIMAL_SEPARATOR = b"."

UNIT_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}


def _encode_table(table):
    return {key: label.encode("utf-8") for key, label in table.items()}


EXIF_LABELS = _encode_table(EXIF_TAGS)
GPS_LABELS = _encode_table(GPS_TAGS)
INTEROP_LABELS = _encode_table(INTEROP_TAGS)
DESCRIPTIONS = {key: _encode_table(rows) for key, rows in NUMERIC_RULES.items()}

# (labels, marked keys, label when the key is missing) per directory kind 0, 1, 2.
DICTIONARIES = (
    (EXIF_LABELS, EXIF_MARKED, b"Unknown"),
    (GPS_LABELS, frozenset(), b""),
    (INTEROP_LABELS, INTEROP_MARKED, b""),
)


def to_hex(data):
    return data.hex().upper().encode("ascii")


def number_of(data):
    """The unsigned number of 1 to 4 bytes read big-endian; None otherwise."""
    if not 1 <= len(data) <= 4:
        return None
    return int.from_bytes(data, "big")


def int32(value):
    if value is None or not INT32_MIN <= value <= INT32_MAX:
        return None
    return value


def real_text(value, digits):
    if math.isnan(value):
        text = "-NAN" if math.copysign(1.0, value) < 0 else "NAN"
    elif value == 0:
        text = "0"
    else:
        text = "%.*G" % (digits, value)
    return text.encode("ascii").replace(b".", DECIMAL_SEPARATOR)


def decode_value(field_type, data, order):
    """The value text of a field, or None when the decoding fails."""
    if field_type in (1, 3, 4):
        return b"&H" + to_hex(data)
    if field_type in (2, 7):
        return bytes(data)
    if field_type in (5, 10):
        if len(data) < 5:
            return None
        numerator = number_of(order(data[0:4]))
        denominator = number_of(order(data[4:8]))
        if field_type == 10:
            if numerator > INT32_MAX:
                numerator -= 2**32
            if denominator > INT32_MAX:
                denominator -= 2**32
        if denominator == 0:
            return None
        return real_text(numerator / denominator, 15)
    if field_type in (6, 8):
        n = int32(number_of(data))
        if n is None:
            return None
        limit = 128 if field_type == 6 else 32768
        if n >= limit:
            n -= 2 * limit
        return str(n).encode("ascii")
    if field_type == 9:
        n = number_of(data)
        if n is None:
            return None
        if n > INT32_MAX:
            n -= 2**32
        return str(n).encode("ascii")
    if field_type == 11:
        if len(data) < 4:
            return None
        return real_text(struct.unpack(">f", data[0:4])[0], 7)
    if field_type == 12:
        if len(data) < 8:
            return None
        return real_text(struct.unpack(">d", order(data[0:8]))[0], 15)
    return b""


_DECIMAL_NUMBER = None


def set_decimal_separator(separator):
    """Number texts are written, and read back for descriptions, with this separator from now on."""
    global DECIMAL_SEPARATOR, _DECIMAL_NUMBER
    DECIMAL_SEPARATOR = separator
    sep = re.escape(separator)
    _DECIMAL_NUMBER = re.compile(
        rb"([+-]?)(?:([0-9]+)(?:" + sep + rb"([0-9]*))?|" + sep + rb"([0-9]+))(?:[Ee]([+-]?[0-9]+))?")


set_decimal_separator(DECIMAL_SEPARATOR)
_HEX_DIGITS = re.compile(rb"[0-9A-Fa-f]*")


def _whole_number(sign, digits, fraction_length, exponent):
    """The value of a decimal text when it is a whole number below 10**9, else None.

    Exact, whatever the length of the digits or of the exponent: a text such as 1E999,
    1E-999 or 6.00000000000000000001 equals no row's number.
    """
    significant = digits.lstrip(b"0")
    if not significant:
        return 0
    if len(exponent.lstrip(b"+-").lstrip(b"0")) > 18:
        return None
    trimmed = significant.rstrip(b"0")
    power = int(exponent or b"0") - fraction_length + len(significant) - len(trimmed)
    if power < 0 or len(trimmed) + power > 9:
        return None
    value = int(trimmed) * 10 ** power
    return -value if sign == b"-" else value


def value_number(text):
    """The number a value text stands for, when it can equal a row's number; None otherwise."""
    text = text.lstrip(b" ")
    if text.startswith(b"&H"):
        digits = _HEX_DIGITS.match(text, 2).group()
        if len(digits) > 8:
            return None
        return int(digits, 16) if digits else 0
    match = _DECIMAL_NUMBER.match(text)
    if not match:
        return 0
    sign, whole, fraction, bare_fraction, exponent = match.groups()
    fraction = fraction or bare_fraction or b""
    return _whole_number(sign, (whole or b"") + fraction, len(fraction), exponent or b"")


def describe_value(tag_bytes, text):
    """The description that replaces a marked entry's value text; None when none can be made."""
    key = to_hex(tag_bytes).decode("ascii")
    description = b""
    if key in DESCRIPTIONS:
        n = value_number(text)
        if n is not None:
            for row_number, row_text in DESCRIPTIONS[key].items():
                if n == row_number:
                    description = row_text
                    break
    elif key == "0001":
        identification = text.split(b"\0", 1)[0].strip(b" ")
        if identification == b"R98":
            description = b"Conforming to R98 file specification"
        elif identification == b"THM":
            description = b"The file conforming to DCF thumbnail file"
    elif key == "9101":
        description = b"".join(t for code, t in COMPONENT_TEXTS if bytes([code]) in text)
    elif key == "927C":
        description = text[418:472]
    elif key == "9286":
        end = text.find(b"\0", 9)
        if end < 0:
            return None
        description = text[8:end]
    elif key == "A300":
        if text[0:1] == b"\x03":
            description = b"DSC"
    elif key == "A301":
        if text[0:1] == b"\x01":
            description = b"A directly photographed image"
    elif key == "A302":
        description = b"Sorry skipping this :("
    return description if description else UNDEFINED


_POINTER_HEX = re.compile(rb"&H([0-9A-F]{1,8})\Z")
_POINTER_INTEGER = re.compile(rb"-?[0-9]+\Z")


def pointer_number(text):
    match = _POINTER_HEX.match(text)
    if match:
        return int32(int(match.group(1), 16))
    if _POINTER_INTEGER.match(text):
        return int32(int(text))
    return None


class MetadataList:
    """Lines with their item data; append gives the length of the line kept."""

    def __init__(self):
        self.lines = []

    def append(self, text, item=0):
        text = text.split(b"\0", 1)[0]
        self.lines.append((item, text))
        return len(text)


def _find_tiff_block(f):
    """The TIFF block of the file's Exif segment, or the report line when there is none."""
    f.seek(0)
    if f.read(3) != b"\xff\xd8\xff":
        return None, REPORT_NOT_JPEG
    position = 2
    met_application = False
    while position <= MAX_SCAN_DISTANCE:
        f.seek(position)
        marker = f.read(2)
        if len(marker) < 2 or marker[0] != 0xFF or marker == b"\xff\xda":
            break
        is_application = marker[0] == 0xFF and 0xE0 <= marker[1] <= 0xEF
        if is_application:
            met_application = True
        length_bytes = f.read(2)
        if len(length_bytes) < 2:
            break
        length = int.from_bytes(length_bytes, "big")
        if is_application and f.read(6) == b"Exif\0\0":
            if length < 8:
                return b"", None
            block = f.read(length - 8)
            return (block if len(block) == length - 8 else b""), None
        position += 2 + length
    return None, (REPORT_NOT_EXIF if met_application else REPORT_NO_SEGMENT)


def read_exif(path):
    """(result, metadata list) of one file."""
    out = MetadataList()
    try:
        with open(path, "rb") as f:
            tiff, report = _find_tiff_block(f)
    except OSError:
        tiff, report = None, REPORT_NOT_JPEG
    if tiff is None:
        out.append(report)
        return False, out
    return _walk(tiff, out), out


def _walk(tiff, out):
    if tiff[0:2] == b"II":
        motorola = False
    elif tiff[0:2] == b"MM":
        motorola = True
        out.append(MOTOROLA_LINE)
    else:
        out.append(REPORT_BAD_HEADER)
        return False

    def order(data):
        return bytes(data) if motorola else bytes(data[::-1])

    ifd0 = int32(number_of(order(tiff[4:8])))
    ifd_offset = ifd0 if ifd0 is not None else 0
    kind = 0
    walked = {ifd_offset}
    slots = [0, 0, 0]
    entry_count = 0
    entry = b""
    field_type = count = entry_size = 0
    text = b""
    work = 0
    while True:
        if ifd_offset >= 0:
            n = number_of(order(tiff[ifd_offset:ifd_offset + 2]))
            if n is not None:
                entry_count = n
        labels, marked, fallback = DICTIONARIES[kind]
        for i in range(entry_count):
            if work > WORK_BUDGET:
                return False
            work += ENTRY_WORK
            position = ifd_offset + 2 + 12 * i
            if 0 <= position <= INT32_MAX:
                entry = tiff[position:position + 12]
            tag_bytes = order(entry[0:2])
            key = to_hex(tag_bytes).decode("ascii")
            label = labels.get(key, fallback)
            n = int32(number_of(order(entry[2:4])))
            if n is not None:
                field_type = n
            n = int32(number_of(order(entry[4:8])))
            if n is not None:
                count = n
            n = int32(UNIT_SIZES.get(field_type, 0) * count)
            if n is not None:
                entry_size = n
            if entry_size > 4:
                if label == USER_COMMENTS:
                    entry_size = 65536
                value_offset = int32(number_of(order(entry[8:12])))
                if value_offset is not None:
                    data = tiff[value_offset:value_offset + entry_size]
                    if field_type in REAL_TYPES:
                        work += NUMBER_WORK
                    value = decode_value(field_type, data, order)
                    work += len(data) + (len(value) if value is not None else 0)
                    if value is not None:
                        text = value
            else:
                data = entry[8:8 + entry_size]
                if field_type not in (2, 7):
                    data = order(data)
                if field_type in REAL_TYPES:
                    work += NUMBER_WORK
                value = decode_value(field_type, data, order)
                work += len(data) + (len(value) if value is not None else 0)
                if value is not None:
                    text = value
            if key in marked:
                work += NUMBER_WORK
                description = describe_value(tag_bytes, text)
                work += len(text) + (len(description) if description is not None else 0)
                if description is not None:
                    text = description
            slot = POINTER_SLOTS.get(label)
            if slot is not None:
                if field_type in REAL_TYPES:
                    work += NUMBER_WORK
                value = decode_value(field_type, order(entry[8:8 + min(entry_size, 4)]), order)
                target = pointer_number(value) if value is not None else None
                if target is not None:
                    slots[slot] = target
                continue
            item = number_of(tag_bytes)
            work += out.append(label + b" = " + text, item if item is not None else 0)
        next_ifd = None
        for k in range(3):
            if slots[k] != 0:
                target, slots[k] = slots[k], 0
                if target not in walked:
                    next_ifd = (target, k)
                    break
        if next_ifd is None:
            return True
        ifd_offset, kind = next_ifd
        walked.add(ifd_offset)


# The project's version, which --version prints; given by the caller, who knows it.
VERSION = None

USAGE = ("usage: ordalis-exif [--] FILE|FOLDER...\n"
         "       ordalis-exif -h|--help|--version\n"
         "Prints the metadata list of each photo, as the window reads it; a folder\n"
         "stands for its *.jpg files, in the order of the window's file list.\n")

_ESCAPED = re.compile(rb"[^\x20-\x5b\x5d-\x7e]")


def _escape_byte(match):
    c = match.group()[0]
    return b"\\\\" if c == 0x5C else b"\\x%02X" % c


def escape(text):
    return _ESCAPED.sub(_escape_byte, text)


def dump_file(path):
    ok, out = read_exif(path)
    parts = [b"== " + escape(path) + (b" true\n" if ok else b" false\n")]
    for item, text in out.lines:
        parts.append(b"%d\t%s\n" % (item, escape(text)))
    return b"".join(parts)


def _listed_photos(folder):
    photos = []
    for name in os.listdir(folder):
        path = folder + (b"" if folder.endswith(b"/") else b"/") + name
        if not name.startswith(b".") and name.lower().endswith(b".jpg") and os.path.isfile(path):
            photos.append((name.lower(), name, path))
    photos.sort()
    return [path for _, _, path in photos]


def run(arguments):
    """(stdout bytes, stderr text, exit status) of the command for these byte-string arguments."""
    paths = []
    options_over = False
    for argument in arguments:
        if not options_over and argument.startswith(b"-"):
            if argument == b"--":
                options_over = True
            elif argument in (b"-h", b"--help"):
                return USAGE.encode("ascii"), "", 0
            elif argument == b"--version" and VERSION is not None:
                return b"ordalis-exif %s\n" % VERSION.encode("ascii"), "", 0
            else:
                return b"", "ordalis-exif: unknown option %s\n%s" % (escape(argument).decode("ascii"), USAGE), 2
            continue
        paths.append(argument)
    if not paths:
        return b"", USAGE, 2
    out, err, status = [], [], 0
    for argument in paths:
        try:
            if os.path.isdir(argument):
                out.extend(dump_file(p) for p in _listed_photos(argument))
                continue
            if os.path.exists(argument):
                out.append(dump_file(argument))
                continue
        except OSError:
            pass
        err.append("ordalis-exif: cannot read %s\n" % escape(argument).decode("ascii"))
        status = 1
    return b"".join(out), "".join(err), status


def locale_decimal_separator(name):
    """The decimal separator of the locale called name ("" for the user's), as bytes;
    None when that locale is not installed here."""
    previous = locale.setlocale(locale.LC_NUMERIC)
    try:
        locale.setlocale(locale.LC_NUMERIC, name)
    except locale.Error:
        return None
    try:
        return locale.localeconv()["decimal_point"].encode("utf-8") or b"."
    finally:
        locale.setlocale(locale.LC_NUMERIC, previous)


def main():
    # Run by hand, the reader writes numbers as the tool does in the same environment.
    set_decimal_separator(locale_decimal_separator("") or b".")
    stdout, stderr, status = run([os.fsencode(a) for a in sys.argv[1:]])
    sys.stdout.buffer.write(stdout)
    sys.stderr.write(stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())

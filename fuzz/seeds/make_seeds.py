#!/usr/bin/env python3
"""Makes the small seeds of every format the fuzz targets read, into the
folders beside this script: DXF drawings, W2D streams, DWF packages (and
their entries in the form dwf_package_fuzz builds packages from), PNG, TIFF
and BMP rasters, markup files (native, XML redline, DAF), URLs, the viewer
program's single-instance requests and command lines, and the control's
automation calls, web page PARAMs and driver lists. Each seed
shows one feature, so that the fuzzer starts from every road at once.

The markup files are the project's own fixtures, one entity per file; the
rest is written here byte by byte. Run it again after changing it:
    fuzz/seeds/make_seeds.py
"""

import os
import shutil
import struct
import xml.dom.minidom
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(TOP, "tests", "data")


def folder(name):
    path = os.path.join(HERE, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def write(directory, name, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


# ---- Rasters ----

def png(width, height, depth, colour_type, rows, palette=None, interlace=0, extra=b""):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    head = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    body = chunk(b"IHDR", head)
    if palette:
        body += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    body += extra
    if interlace:
        # Adam7: the rows of each pass's sub-image, pass by pass.
        per_pixel = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type] * depth // 8
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        rows = [b"".join(rows[y][x * per_pixel:(x + 1) * per_pixel] for x in range(x0, width, dx))
                for x0, y0, dx, dy in passes if x0 < width for y in range(y0, height, dy)]
    raw = b"".join(b"\0" + row for row in rows)
    body += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    return b"\x89PNG\r\n\x1a\n" + body


def png_seeds(out):
    write(out, "bilevel.png", png(16, 4, 1, 0, [b"\xff\xff", b"\xc3\xff", b"\x00\x00", b"\xff\xfe"],
                                  extra=b"\0\0\0\x09pHYs\0\0\x2e\x23\0\0\x2e\x23\x01" +
                                  struct.pack(">I", zlib.crc32(b"pHYs\0\0\x2e\x23\0\0\x2e\x23\x01"))))
    write(out, "palette.png", png(8, 2, 8, 3, [bytes([0, 0, 1, 1, 2, 2, 2, 2]), bytes([2] * 8)],
                                  palette=[(255, 0, 0), (0, 255, 0), (0, 0, 255)]))
    write(out, "palette-2bit.png", png(4, 2, 2, 3, [b"\x1b", b"\xe4"],
                                       palette=[(0, 0, 0), (255, 255, 255), (9, 99, 199), (200, 10, 10)]))
    write(out, "rgb.png", png(4, 2, 8, 2, [bytes([255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255]),
                                           bytes([0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0])]))
    write(out, "grey-alpha.png", png(3, 3, 8, 4, [bytes([i * 40, 255 - i * 20] * 3) for i in range(3)]))
    write(out, "rgba.png", png(2, 2, 8, 6, [bytes([255, 0, 0, 128, 0, 255, 0, 255]),
                                            bytes([0, 0, 255, 0, 9, 9, 9, 255])]))
    write(out, "grey-16.png", png(2, 2, 16, 0, [b"\x00\x00\xff\xff", b"\x80\x00\x7f\xff"]))
    write(out, "rgb-interlaced.png", png(5, 5, 8, 2, [bytes((x * 50 + y * 7) & 0xFF for x in range(15))
                                                      for y in range(5)], interlace=1))
    # Chunks the driver passes over unread: text of every kind, an ICC
    # profile, colour space chunks and one libpng does not know.
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    profile = bytearray(4096)
    struct.pack_into(">II", profile, 0, len(profile), 0)
    struct.pack_into(">I", profile, 8, 0x02100000)
    profile[12:24] = b"mntrRGB XYZ "
    profile[36:40] = b"acsp"
    struct.pack_into(">iii", profile, 68, 63190, 65536, 54061)
    unread = (chunk(b"tEXt", b"Comment\0text") + chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"x" * 65536)) +
              chunk(b"iTXt", b"Comment\0\1\0en\0Comment\0" + zlib.compress(b"y" * 65536)) +
              chunk(b"iCCP", b"icc\0\0" + zlib.compress(bytes(profile))) + chunk(b"gAMA", b"\0\0\xb1\x8f") +
              chunk(b"sRGB", b"\0") + chunk(b"prVt", bytes(range(256)) * 16))
    # A JPEG with stray bytes between its header's markers (passed over),
    # and a marker inside its scan's data (damage).
    with open(os.path.join(FIXTURES, "kernel", "raster", "red.jpg"), "rb") as f:
        jpeg = f.read()
    stray = jpeg
    for marker in (b"\xff\xdb", b"\xff\xc4", b"\xff\xda"):
        at = stray.index(marker)
        stray = stray[:at] + b"\x12\x34" + stray[at:]
    write(out, "red-stray-bytes.jpg", stray)
    scan = jpeg.index(b"\xff\xda") + 20
    write(out, "red-marker-in-scan.jpg", jpeg[:scan] + b"\xff\xd0\x55\x55" + jpeg[scan:])
    write(out, "rgb-unread-chunks.png", png(4, 2, 8, 2, [bytes([255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255]),
                                                         bytes([0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0])],
                                            extra=unread))


def checkerboard_seeds(out):
    # Rows that break into a run at every pixel: kept packed, not as runs.
    write(out, "checkerboard-bilevel.png", png(64, 16, 1, 0, [(b"\x55" if y % 2 else b"\xaa") * 8 for y in range(16)]))
    write(out, "checkerboard-palette.png", png(64, 8, 8, 3, [bytes((x + y) % 2 for x in range(64)) for y in range(8)],
                                               palette=[(0, 0, 0), (255, 255, 255), (200, 10, 10)]))
    write(out, "checkerboard-wide-entries.png", png(48, 4, 8, 3, [bytes((x * 37 + y) % 20 for x in range(48))
                                                                  for y in range(4)],
                                                    palette=[(i * 12, 255 - i * 12, i) for i in range(20)]))
    rows = b"".join((b"\x55" if y % 2 else b"\xaa") * 8 for y in range(16))
    write(out, "checkerboard-bilevel.tif", tiff([(64, 16, 1, 1, 0, 1, rows, {})]))


def black_white_seeds(out):
    # Palettes of black and white deeper than a bit: read as one-bit scans.
    board = [[(x + y) % 2 for x in range(13)] for y in range(5)]

    def packed(row, bits, black):
        data = bytearray((len(row) * bits + 7) // 8)
        for x, ink in enumerate(row):
            data[x * bits // 8] |= (black if ink else 1 - black) << (8 - bits * (x % (8 // bits) + 1))
        return bytes(data)
    black_white, white_black = [(0, 0, 0), (255, 255, 255)], [(255, 255, 255), (0, 0, 0)]
    write(out, "black-white-palette-8.png", png(13, 5, 8, 3, [packed(r, 8, 0) for r in board], palette=black_white))
    write(out, "black-white-palette-2.png", png(13, 5, 2, 3, [packed(r, 2, 1) for r in board], palette=white_black))
    write(out, "black-white-palette-4.bmp", bmp(13, 5, 4, [packed(r, 4, 1) for r in board], white_black))
    write(out, "black-white-palette-8.bmp", bmp(13, 5, 8, [packed(r, 8, 0) for r in board], black_white,
                                                top_down=True))
    colour_map = [0, 0xFFFF] * 3
    write(out, "black-white-palette-1.tif", tiff([(13, 5, 1, 1, 3, 1, b"".join(packed(r, 1, 0) for r in board),
                                                   {320: (3, colour_map)})]))


def tiff(pages):
    """pages: list of (width, height, bits, samples, photometric, compression, strip, extra tags)."""
    out = bytearray(b"II*\0\0\0\0\0")
    offsets = []
    for width, height, bits, samples, photometric, compression, strip, extra in pages:
        data_at = len(out)
        out += strip
        if len(out) % 2:
            out += b"\0"
        tags = {256: (3, [width]), 257: (3, [height]), 258: (3, [bits] * samples), 259: (3, [compression]),
                262: (3, [photometric]), 273: (4, [data_at]), 277: (3, [samples]), 278: (3, [height]),
                279: (4, [len(strip)]), 282: (5, [(200, 1)]), 283: (5, [(200, 1)]), 296: (3, [2])}
        tags.update(extra)
        values = bytearray()
        entries = []
        ifd_at = len(out)
        value_at = ifd_at + 2 + 12 * len(tags) + 4
        for tag in sorted(tags):
            kind, items = tags[tag]
            if kind == 3:
                packed = b"".join(struct.pack("<H", v) for v in items)
            elif kind == 4:
                packed = b"".join(struct.pack("<I", v) for v in items)
            else:
                packed = b"".join(struct.pack("<II", *v) for v in items)
            if len(packed) <= 4:
                entries.append(struct.pack("<HHI", tag, kind, len(items)) + packed.ljust(4, b"\0"))
            else:
                entries.append(struct.pack("<HHII", tag, kind, len(items), value_at + len(values)))
                values += packed
                if len(values) % 2:
                    values += b"\0"
        offsets.append(ifd_at)
        out += struct.pack("<H", len(entries)) + b"".join(entries) + b"\0\0\0\0" + values
    struct.pack_into("<I", out, 4, offsets[0])
    for this, following in zip(offsets, offsets[1:]):
        count = struct.unpack_from("<H", out, this)[0]
        struct.pack_into("<I", out, this + 2 + 12 * count, following)
    return bytes(out)


def packbits(data):
    out = bytearray()
    for i in range(0, len(data), 2):
        piece = data[i:i + 2]
        if len(piece) == 2 and piece[0] == piece[1]:
            out += bytes([255, piece[0]])
        else:
            out += bytes([len(piece) - 1]) + piece
    return bytes(out)


def tiff_seeds(out):
    bilevel = b"\x00\x00\x3c\x00\xff\xff\x00\x01"
    write(out, "bilevel.tif", tiff([(16, 4, 1, 1, 0, 1, bilevel, {})]))
    write(out, "bilevel-packbits.tif", tiff([(16, 4, 1, 1, 1, 32773, packbits(bilevel), {})]))
    write(out, "two-pages.tif", tiff([(16, 4, 1, 1, 0, 1, bilevel, {}), (8, 2, 1, 1, 0, 1, b"\xf0\x0f", {})]))
    colour_map = [i * 257 for i in (255, 0, 0, 9)] + [i * 257 for i in (0, 255, 0, 9)] + \
        [i * 257 for i in (0, 0, 255, 9)]
    write(out, "palette.tif", tiff([(4, 2, 2, 1, 3, 1, b"\x1b\xe4", {320: (3, colour_map)})]))
    write(out, "grey.tif", tiff([(3, 2, 8, 1, 1, 1, bytes([0, 128, 255, 255, 128, 0]), {})]))
    write(out, "rgb.tif", tiff([(2, 2, 8, 3, 2, 1, bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]), {})]))


def bmp(width, height, bits, rows, palette=(), compression=0, top_down=False):
    stride = ((width * bits + 31) // 32) * 4
    if compression:
        pixels = rows
    else:
        pixels = b"".join(row.ljust(stride, b"\0") for row in (rows if top_down else reversed(rows)))
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels


def bmp_seeds(out):
    write(out, "bilevel-1.bmp", bmp(16, 3, 1, [b"\x00\x00", b"\x3c\x00", b"\xff\xff"], [(0, 0, 0), (255, 255, 255)]))
    write(out, "palette-4.bmp", bmp(5, 2, 4, [b"\x00\x11\x20", b"\x22\x22\x20"],
                                    [(255, 0, 0), (0, 255, 0), (0, 0, 255)], top_down=True))
    write(out, "palette-8.bmp", bmp(5, 2, 8, [bytes([0, 0, 1, 1, 2]), bytes([2] * 5)],
                                    [(255, 0, 0), (0, 255, 0), (0, 0, 255)]))
    write(out, "palette-rle8.bmp", bmp(5, 2, 8, b"\x03\x01\x02\x02\x00\x00\x05\x00\x00\x01",
                                       [(255, 0, 0), (0, 255, 0), (0, 0, 255)], compression=1))
    write(out, "rgb-24.bmp", bmp(3, 2, 24, [bytes([0, 0, 255, 255, 255, 255, 0, 0, 0]), bytes([255, 0, 0] * 3)]))
    write(out, "rgb-32.bmp", bmp(2, 2, 32, [bytes([0, 0, 255, 0, 0, 255, 0, 0]), bytes([255, 0, 0, 0] * 2)]))


# ---- W2D streams and DWF packages ----

def hexbytes(data):
    return "(%d %s)" % (len(data), data.hex().upper())


def zlib_section(body):
    data = zlib.compress(body, 9)
    return (b"{" + struct.pack("<IH", len(data) + 3, 0x11) + data + b"}").decode("latin-1")


def w2d_seeds(out):
    small_png = png(4, 2, 8, 3, [bytes([0, 1, 1, 0]), bytes([1, 0, 0, 1])], palette=[(0, 0, 0), (255, 255, 255)])
    with open(os.path.join(FIXTURES, "kernel", "raster", "red.jpg"), "rb") as f:
        jpeg = f.read()
    bodies = {
        "lines": "(View 0,0 1000,1000)L 0,0 1000,1000 L 10,900 900,10(Color 255,0,0,255)L 0,500 1000,500",
        "polylines": "(View 0,0 1000,1000)P 4 0,0 100,0 100,100 0,100(LineWeight 25)P 3 10,10 500,900 990,10",
        "fills": "(View 0,0 1000,1000)F T 3 0,0 1000,0 0,1000 T 5 0,0 10,0 0,10 10,10 20,0"
                 "(Contour 2 3 4 0,0 100,0 0,100 500,500 600,500 600,600 500,600)f T 3 0,0 5,0 0,5",
        "circles": "(View 0,0 1000,1000)R 500,500 200(Circle 100,100 50)(Ellipse 100,100 80,20 0,16384)"
                   "(Ellipse 300,300 50,50 0,60000 16384)E 700,700 90,30 F R 200,800 40",
        "layers": "(View 0,0 1000,1000)(Layer 7 walls)(Layer 3 doors)L 1,1 2,2(Layer 7)L 3,3 4,4 V",
        "colors": "(View 0,0 1000,1000)(ColorMap 3 0,0,0,255 255,0,0,255 0,255,0,255)C 1 L 0,0 9,9 C 2 L 9,0 0,9"
                  "(Color 1,2,3,255)",
        "patterns": "(View 0,0 1000,1000)(LinePattern Dashed)(LineStyle (LinePatternScale 400)"
                    "(LineJoin round)(LineStartCap round)(LineEndCap square))L 0,0 900,900"
                    "(LinePattern Dotted)L 0,900 900,0(LinePattern Solid)",
        "text": "(View 0,0 1000,1000)(Font (Name 'Arial') (Height 30) (Style bold) (Rotation 16384))"
                "(Text 100,200 'hi there')(Font (Name 'Courier New') (Height 20) (Widthscale 1.5) "
                "(Spacing 1200) (Oblique 300) (Charset 0))(Text 10,20 'abc' (Bounds 10,20 70,20 70,50 10,50))",
        # Text is drawn only with fill on, as a plotter's text is.
        "filled-text": "(View 0,0 1000,1000)F(Font (Name 'Arial') (Height 30) (Rotation 8192))"
                       "(Text 100,200 'filled')(Font (Name 'Courier New') (Height 20) (Widthscale 1.5))"
                       "(Text 10,20 'abc' (Bounds 10,20 70,20 70,50 10,50))f(Text 500,500 'not drawn')",
        "images": "(View 0,0 1000,1000)(Image 'RGB' 2 2,1 500,500 1000,1000 " + hexbytes(bytes.fromhex("FF000000FF00")) +
                  ")(Image 'indexed' 1 3,2 10,10 40,30 " + hexbytes(bytes([1, 2, 3, 4, 5, 6])) +
                  ")(Image 'bitonal' 3 8,1 0,0 8,1 " + hexbytes(b"\xa5") +
                  ")(Image 'mapped' 4 2,2 50,50 90,90 (ColorMap 2 0,0,0,255 255,255,255,255) " +
                  hexbytes(bytes([0, 1, 1, 0])) +
                  ")(Image 'RGBA' 5 1,1 0,0 5,5 " + hexbytes(bytes([1, 2, 3, 4])) + ")",
        "jpeg": "(View 0,0 1000,1000)(Image 'JPEG' 6 16,16 100,100 400,400 " + hexbytes(jpeg) + ")",
        "png": "(View 0,0 1000,1000)(Group4PNGImage 'PNG' 7 4,2 100,100 300,200 " + hexbytes(small_png) + ")",
        # One picture placed many times, among a few others: one file for the copies.
        "repeated-images": "(View 0,0 1000,1000)" + "".join(
            "(Group4PNGImage 'PNG' %d 4,2 %d,%d %d,%d %s)" % (i + 10, i % 8 * 120, i // 8 * 120, i % 8 * 120 + 100,
                                                             i // 8 * 120 + 100, hexbytes(small_png))
            for i in range(40)) + "(Image 'RGB' 6 1,1 10,10 40,20 (3 FF0000))(Image 'RGB' 6 1,1 50,10 80,20 (3 00FF00))"
                                 "(Image 'RGB' 6 1,1 90,10 120,20 (3 FF0000))",
        "units": "(View 0,0 1000,1000)(Units 'm' ((2 0 0 0)(0 2 0 0)(0 0 1 0)(0 0 0 1)))O 100 100 M 2 0,0 5,5 "
                 "(Comment 'note (a) \\'b\\'' (nested 1))L 0,0 1,1",
        "far": "(View -2000000000,0 2000000000,4)L -2000000000,0 2000000000,4",
        # Zlib sections of a megabyte each, nine of them: past the bound the
        # fuzz targets hold a stream's sections to together.
        "sections": "(View 0,0 1000,1000)" + 9 * zlib_section(b" " * ((1 << 20) - 10) + b"L 1,2 3,4 "),
    }
    for name, body in bodies.items():
        write(out, name + ".w2d", "(W2D V06.00)" + body + "(EndOfDWF)")
    write(out, "old-header.w2d", "(DWF V00.55)" + bodies["lines"] + "(EndOfDWF)")
    return bodies


MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<dwf:Manifest xmlns:dwf="DWF-Manifest:6.0" version="6.0" objectId="m">
<dwf:Sections>
%s</dwf:Sections>
</dwf:Manifest>
"""

SECTION = """<dwf:Section type="com.autodesk.dwf.ePlot" name="s%(n)d" title="Sheet %(n)d" version="1.0">
<dwf:Resource role="descriptor" mime="text/xml" href="s%(n)d\\descriptor.xml"/>
</dwf:Section>
"""

DESCRIPTOR = """<?xml version="1.0" encoding="UTF-8"?>
<ePlot:Page xmlns:ePlot="DWF-ePlot:1.0" version="1.0" name="s%(n)d" plotOrder="%(order)s">
<ePlot:Resources>
<ePlot:GraphicResource role="2d streaming graphics" mime="application/x-w2d" href="s%(n)d\\sheet.w2d"/>
<ePlot:ImageResource role="thumbnail" mime="image/png" href="s%(n)d\\thumb.png"/>
</ePlot:Resources>
</ePlot:Page>
"""


def package_entries(sheets):
    """The entries of a package of the sheets' W2D bodies, in order."""
    sections = "".join(SECTION % {"n": n} for n in range(len(sheets)))
    entries = [("manifest.xml", (MANIFEST % sections).encode())]
    for n, body in enumerate(sheets):
        order = str(len(sheets) - n)
        entries.append(("s%d\\descriptor.xml" % n, (DESCRIPTOR % {"n": n, "order": order}).encode()))
        entries.append(("s%d\\sheet.w2d" % n, ("(W2D V06.00)" + body + "(EndOfDWF)").encode()))
        entries.append(("s%d\\thumb.png" % n, png(1, 1, 8, 0, [b"\x80"])))
    return entries


def dwf_package(entries, deflate):
    # Appended behind the header, the ZIP's offsets count from the file's start, as a package's do.
    from io import BytesIO
    data = BytesIO(b"(DWF V06.00)")
    data.seek(0, 2)
    method = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
    with zipfile.ZipFile(data, "a", method) as archive:
        for name, body in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, body)
    return data.getvalue()


def entries_input(entries, deflate):
    """The input form of dwf_package_fuzz: flags, then counted names and data."""
    out = bytearray([1 if deflate else 0])
    for name, body in entries:
        name = name.encode()
        out += bytes([len(name)]) + name + struct.pack("<H", min(len(body), 0xFFFF)) + body[:0xFFFF]
    return bytes(out)


def dwf_seeds(out_packages, out_entries, bodies):
    cases = {
        "one-sheet": [bodies["lines"]],
        "two-sheets": [bodies["text"], bodies["fills"]],
        "filled-text": [bodies["filled-text"]],
        "images": [bodies["images"] + bodies["png"]],
        "repeated-images": [bodies["repeated-images"]],
        # Paging leaves the first sheet, lets it go and reads its rasters again.
        "sheets-with-images": [bodies["images"], bodies["png"] + bodies["lines"]],
        "everything": [bodies["layers"] + bodies["colors"] + bodies["patterns"] + bodies["circles"]],
        "inflating-sections": [bodies["sections"]],
    }
    for name, sheets in cases.items():
        entries = package_entries(sheets)
        write(out_packages, name + ".dwf", dwf_package(entries, deflate=name != "one-sheet"))
        write(out_entries, name + ".entries", entries_input(entries, deflate=name == "images"))
    xml_bound_seeds(out_packages, out_entries, bodies)


def with_inside(entries, index, inside):
    """The entries with the text inside the root element of entry index, at its end."""
    name, body = entries[index]
    close = body.rindex(b"</")
    return entries[:index] + [(name, body[:close] + inside + body[close:])] + entries[index + 1:]


def xml_bound_seeds(out_packages, out_entries, bodies):
    """Manifests and descriptors past the reader's bounds (256 levels, 8 MB
    each, 32 MB together): refused as they are read. The large ones deflate
    to a few kilobytes, as packages only."""
    def nested(depth):
        return b"<x>" * depth + b"</x>" * depth
    one = package_entries([bodies["lines"]])
    small = {
        "deep-manifest": with_inside(one, 0, nested(1000)),
        "deep-descriptor": with_inside(one, 1, nested(300)),
    }
    for name, entries in small.items():
        write(out_packages, name + ".dwf", dwf_package(entries, deflate=True))
        write(out_entries, name + ".entries", entries_input(entries, deflate=True))
    write(out_packages, "large-manifest.dwf",
          dwf_package(with_inside(one, 0, b'<x v="' + b"a" * (9 << 20) + b'"/>'), deflate=True))
    # Eight sections naming one descriptor of 5 MB.
    shared = package_entries([bodies["lines"]] * 8)
    manifest = shared[0][1]
    for n in range(1, 8):
        manifest = manifest.replace(b"s%d\\descriptor.xml" % n, b"s0\\descriptor.xml")
    shared = [("manifest.xml", manifest)] + [entry for entry in shared[1:] if not entry[0].endswith(
        "descriptor.xml") or entry[0].startswith("s0")]
    write(out_packages, "shared-descriptor.dwf",
          dwf_package(with_inside(shared, 1, b"<x>" + b"a" * (5 << 20) + b"</x>"), deflate=True))


# ---- DXF ----

def dxf(header, tables, blocks, entities):
    def section(name, body):
        return "0\nSECTION\n2\n%s\n%s0\nENDSEC\n" % (name, body)
    text = section("HEADER", header)
    if tables:
        text += section("TABLES", tables)
    if blocks:
        text += section("BLOCKS", blocks)
    return text + section("ENTITIES", entities) + "0\nEOF\n"


def dxf_seeds(out):
    header = "9\n$ACADVER\n1\nAC1009\n9\n$EXTMIN\n10\n0.0\n20\n0.0\n9\n$EXTMAX\n10\n100.0\n20\n80.0\n" \
             "9\n$INSUNITS\n70\n4\n"
    tables = ("0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
              "0\nLAYER\n2\nWALLS\n70\n0\n62\n1\n6\nDASHED\n0\nENDTAB\n"
              "0\nTABLE\n2\nLTYPE\n70\n1\n0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __\n72\n65\n73\n2\n40\n0.75\n"
              "49\n0.5\n49\n-0.25\n0\nENDTAB\n")
    block = ("0\nBLOCK\n8\n0\n2\nDOOR\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n"
             "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n"
             "0\nARC\n8\n0\n10\n0.0\n20\n0.0\n40\n10.0\n50\n0.0\n51\n90.0\n0\nENDBLK\n")
    entities = {
        "lines": "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n80.0\n31\n0.0\n"
                 "0\nLINE\n8\nWALLS\n62\n3\n10\n5.0\n20\n70.0\n11\n95.0\n21\n10.0\n",
        "circles": "0\nCIRCLE\n8\n0\n10\n50.0\n20\n40.0\n40\n20.0\n"
                   "0\nARC\n8\nWALLS\n10\n20.0\n20\n20.0\n40\n10.0\n50\n45.0\n51\n300.0\n",
        "text": "0\nTEXT\n8\n0\n10\n10.0\n20\n10.0\n40\n5.0\n1\nHello DXF\n50\n30.0\n72\n1\n11\n20.0\n21\n10.0\n",
        "polyline": "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n0\nVERTEX\n8\n0\n10\n0.0\n20\n0.0\n"
                    "0\nVERTEX\n8\n0\n10\n50.0\n20\n0.0\n42\n0.5\n0\nVERTEX\n8\n0\n10\n50.0\n20\n50.0\n0\nSEQEND\n",
        "solid": "0\nSOLID\n8\n0\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n12\n0.0\n22\n10.0\n13\n10.0\n23\n10.0\n"
                 "0\n3DFACE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n0.0\n31\n0.0\n12\n1.0\n22\n1.0\n32\n0.0\n"
                 "13\n0.0\n23\n1.0\n33\n0.0\n",
        "insert": "0\nINSERT\n8\n0\n2\nDOOR\n10\n30.0\n20\n30.0\n41\n2.0\n42\n2.0\n50\n45.0\n",
        "point": "0\nPOINT\n8\n0\n10\n5.0\n20\n5.0\n",
    }
    for name, body in entities.items():
        write(out, name + ".dxf", dxf(header, tables, block, body))
    write(out, "bare.dxf", dxf("", "", "", entities["lines"]))
    lw = ("0\nLWPOLYLINE\n5\n30\n8\n0\n90\n3\n70\n1\n10\n0.0\n20\n0.0\n10\n20.0\n20\n0.0\n42\n1.0\n10\n20.0\n20\n20.0\n"
          "0\nELLIPSE\n5\nA0\n8\n0\n10\n50.0\n20\n50.0\n11\n20.0\n21\n0.0\n40\n0.5\n41\n0.0\n42\n6.283185\n")
    write(out, "r2000.dxf", dxf("9\n$ACADVER\n1\nAC1015\n", "", "", lw))


# ---- Markup files ----

def mrk_spans(text):
    """The top-level tags inside each PAGE_DATA tag: (start, end) spans."""
    spans = []
    i = 0
    while True:
        start = text.find("< PAGE_DATA", i)
        if start < 0:
            return spans
        depth, j, quoted = 0, start, False
        child = None
        while j < len(text):
            c = text[j]
            if quoted:
                if c == "\\":
                    j += 1
                elif c == "'":
                    quoted = False
            elif c == "'":
                quoted = True
            elif c == "<":
                depth += 1
                if depth == 2:
                    child = j
            elif c == ">":
                depth -= 1
                if depth == 1 and child is not None:
                    spans.append((child, j + 1))
                    child = None
                if depth == 0:
                    break
            j += 1
        i = j + 1


def mrk_seeds(out):
    with open(os.path.join(FIXTURES, "markup", "documents", "every_kind.mrk"), "rb") as f:
        text = f.read().decode("latin-1")
    spans = mrk_spans(text)
    for k, (start, end) in enumerate(spans):
        kept = text
        for other_start, other_end in reversed(spans):
            if (other_start, other_end) != (start, end):
                kept = kept[:other_start] + kept[other_end:]
        kind = text[start + 1:end].split()[0].lower()
        write(out, "%02d-%s.mrk" % (k, kind), kept)
    # Damage the reader refuses: page tags that name no page it can fill,
    # and a note's block shorter than its count.
    for name, old, new in (("page-negative", "< PAGE 2", "< PAGE -1"),
                           ("page-past-count", "< PAGE 2", "< PAGE 3"),
                           ("page-again", "< PAGE 2", "< PAGE 0"),
                           ("block-past-its-bytes", "< COUNT 85 >", "< COUNT 86 >"),
                           ("limits-zero", "< LIMITS 1 1 >", "< LIMITS 0 0 >"),
                           ("limits-negative", "< LIMITS 1 1 >", "< LIMITS -1 -1 >"),
                           ("line-cut-short", "'$3&EN:P  '", "'-3F]T'"),
                           ("nul-in-a-string", "< AUTHOR 'reviewer'", "< AUTHOR 'ro\0ot'"),
                           ("limits-past-normal", "< LIMITS 1 1 >", "< LIMITS 1e308 1e308 >"),
                           ("page-count-wrapped", "< PAGE_COUNT 3 >", "< PAGE_COUNT 4294967299 >"),
                           ("tilde-in-a-line", "'$3&EN:P  '", "'$3&E~:P  '"),
                           ("limits-infinite", "< LIMITS 1 1 >", "< LIMITS inf 1 >"),
                           ("limits-not-a-number", "< LIMITS 1 1 >", "< LIMITS nan nan >"),
                           ("slant-not-a-number", "< SLANT 1 >", "< SLANT nan >")):
        write(out, "damaged-%s.mrk" % name, text.replace(old, new, 1))
    write(out, "damaged-trailing-entity.mrk", text + "   < RECT < EXT 0.1 0.1 0.5 0.8 > < COLOR 3 > >\n")
    # No markup at all, refused at its first bytes: zero bytes, a string
    # of them, a word longer than any.
    header = text[:text.find("   < LANG")]
    write(out, "zero-bytes.mrk", "\0" * 4096)
    write(out, "string-of-zero-bytes.mrk", header + "   < LANG '" + "\0" * 4096)
    write(out, "word-without-end.mrk", header + "   < LANG " + "a" * 2048)
    # Strings without end, refused once past the longest text, quoted or
    # counted.
    write(out, "string-without-end.mrk", header + "   < LANG '" + "a" * 2048)
    write(out, "counted-string-without-end.mrk", header + "   < LANG < SLNGTH 2000000000 " + "a" * 2048)
    # The older format after its signature, read as it comes: refused at a
    # NUL, in a record or as the first byte, and at a line longer than any.
    with open(os.path.join(FIXTURES, "markup", "documents", "older.txt"), "rb") as f:
        older = f.read().decode("latin-1")
    signature = older[:older.find("\n") + 1]
    write(out, "older-nul-in-a-record.mrk", older.replace("CIRC 1 1", "CIRC 1\0 1", 1))
    write(out, "older-zero-bytes.mrk", signature + "\0" * 4096)
    write(out, "older-string-without-end.mrk", signature + "'" + "a" * 2048)
    write(out, "older-line-without-end.mrk", signature + "a " * 2048)
    # What loses nothing is read: a later version's tag after the last
    # page, whatever its values, and an empty page under limits of 0.
    write(out, "trailing-tag.mrk", text + "   < LATER 'x' 1.5 < MORE 'y' > >\n")
    write(out, "trailing-page-number.mrk", text + "   < LATER 3 >\n   < LATER 00 >\n")
    write(out, "empty-page-limits-zero.mrk",
          text.replace("   < PAGE 2", "   < PAGE 1 < LIMITS 0 0 > < PAGE_DATA > >\n   < PAGE 2", 1))


def mrk_entity_seeds(out):
    """Entity records as the entity readers meet them: a text in parts,
    whose texts join, and an older text record longer than its line."""
    part = "< ASC < EXT 0.1 0.2 0.3 0.4 > < PT 0 0 > < SIZE 0 0.05 > < SCHEMA 1 > < TEXT '%s' > >"
    write(out, "text-in-parts", "< GROUP < TYPE 0 > %s %s >" % (part % "ab", part % "cd"))
    write(out, "older-text-past-its-line",
          "TEXT 2 2 0 0 2000000000 0.1 0.1 0.5 0.4 0 0 0.04 0 0 ------------text\nLINE 0 2 0.0 0 0 0.1 0.1 0.5 0.5\n")


def uue_seeds(out):
    """Bookmark tags as the note attribute reader meets them."""
    line = "'#86)C'"
    write(out, "whole", "< BMRK < UID 4 > < UUE < COUNT 3 > %s > >" % line)
    write(out, "count-below", "< BMRK < UID 4 > < UUE < COUNT 2 > %s > >" % line)
    write(out, "count-past", "< BMRK < UID 4 > < UUE < COUNT 4 > %s > >" % line)
    write(out, "count-wrapped", "< BMRK < UID 4 > < UUE < COUNT -1 > %s > >" % line)
    write(out, "line-cut-short", "< BMRK < UID 4 > < UUE < COUNT 13 > '-3F]T' > >")
    write(out, "line-without-padding", "< BMRK < UID 4 > < UUE < COUNT 2 > '\"86(' > >")
    write(out, "line-with-a-tilde", "< BMRK < UID 4 > < UUE < COUNT 3 > '#86)~' > >")
    write(out, "line-with-a-grave-accent", "< BMRK < UID 4 > < UUE < COUNT 3 > '#86)`' > >")


def xml_seeds(out):
    path = os.path.join(FIXTURES, "markup", "xml", "every_kind_document.xml")
    document = xml.dom.minidom.parse(path)
    pages = document.getElementsByTagName("Page")
    entities = [(page, child) for page in pages for holder in page.childNodes
                if holder.nodeType == holder.ELEMENT_NODE and holder.tagName == "Entities"
                for child in holder.childNodes if child.nodeType == child.ELEMENT_NODE]
    for k in range(len(entities)):
        copy = xml.dom.minidom.parse(path)
        copied = [(page, child) for page in copy.getElementsByTagName("Page") for holder in page.childNodes
                  if holder.nodeType == holder.ELEMENT_NODE and holder.tagName == "Entities"
                  for child in holder.childNodes if child.nodeType == child.ELEMENT_NODE]
        for n, (_, child) in enumerate(copied):
            if n != k:
                child.parentNode.removeChild(child)
        write(out, "%02d-%s.xml" % (k, entities[k][1].tagName.lower()), copy.toxml(encoding="UTF-8"))
    # Damage the reader refuses: a clip window and a line width that are
    # no finite number.
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    write(out, "damaged-clip-window-not-a-number.xml",
          text.replace("<Left>0.125000</Left>", "<Left>nan</Left>", 1).encode("utf-8"))
    write(out, "damaged-line-width-infinite.xml",
          text.replace('linewidth="0.001000"', 'linewidth="inf"', 1).encode("utf-8"))


def daf_seeds(out):
    head = "ZEMDAF 3 0 7/4/101 9:00:00 AM\nRedline Archive 1 2 3 4 Page\n5 Sheet XXX%d list "
    objects = {
        "line": "AcRedlineLine o0 AcVPointArray o2 10 10 90 90 255 4 0 0",
        "box": "AcRedlineBox o0 10 10 90 90 65280 2 0 0",
        "ellipse": "AcRedlineEllipse o0 20 20 80 60 33554431 2 0 0",
        "text": "AcRedlineText o0 0 0 50 20 AcVString o11 Hello World 5 Title 16711680 1 0 0",
        "by-body": "ACThing o3 Box 5 5 40 40 255 1 0 0",
    }
    for name, body in objects.items():
        write(out, name + ".daf", head % 1 + body + "\n")
    write(out, "all.daf", head % len(objects) + "\n".join(objects.values()) + "\n")
    write(out, "version1.daf", "ZEMDAF 1\n12 Review Title\n12/31/99 11:05:09 PM\nRedline Archive 1 2 3 "
                               "AcVString s 1 2\n4 Page\n0 XXX 1\nAcVObjArray o1\n" + objects["box"] + "\n3 End\n")


def com_seeds(out):
    write(out, "file-url", b"\x03/tmp/a%20b%2Fc.txt")
    write(out, "file-url-host", b"\x03//localhost/etc/hostname")
    write(out, "url-escape-cut", b"\x03/x%4")


# ---- The viewer program: single-instance requests, command lines ----

def instance_request(kind, message, text=b"", wparam=0, lparam=0):
    return struct.pack("<IIIIQQ", 0x4B504C4E, kind, message, len(text), wparam, lparam) + text


def instance_seeds(out):
    write(out, "front", instance_request(1, 0))
    write(out, "open", instance_request(2, 0x3F2, b"/plans/a b.dwg"))
    write(out, "set-text", instance_request(2, 0x000C, lparam=0x4141414141))
    write(out, "nul-name", instance_request(2, 0x3F2, b"/plans\0a.dwg"))


def command_line_seeds(out):
    # Arguments with a NUL between them; after an empty one, the list file.
    write(out, "document", b"/plans/a.dwf")
    write(out, "switches", b"-s\0doc.dwf\0-r\0edit.mrk\0-o\0review.mrk")
    write(out, "list", b"-f\0list.txt\0\0\"/plans/a b.dwf\",x,y,\"edit 1.mrk\" note\nreview.mrk\n\n\"r,2.mrk\"\n")
    # A line longer than a file name may be: no list.
    write(out, "list-line-too-long", b"-f\0list.txt\0\0a.dwf,,,\r\n" + b"r" * 4097 + b"\r\n")
    # A list file's name no file can have.
    write(out, "list-name-too-long", b"-f\0" + b"l" * 5000 + b".txt")


# ---- Automation calls of the control (keplanx_invoke_fuzz) ----
# A call: member (its index in the target's table: DISPID - 1 up to 63,
# then 65 and BackColor), flags (DISPATCH_* | 0x10 the put's named
# argument | 0x80 the message loop after), argument count, then the
# arguments last first, each a type index and its value.

KX_TYPES = {"empty": 0, "i4": 3, "r8": 5, "bstr": 8, "bool": 11, "ref-i4": 21, "ref-r8": 23,
            "ref-bstr": 25, "ref-variant": 27, "array-variant": 32}
KX_METHOD, KX_GET, KX_PUT, KX_NAMED, KX_PUMP = 0x01, 0x02, 0x04, 0x10, 0x80


def kx_member(dispid):
    return {65: 63, -501: 64}.get(dispid, dispid - 1)


def kx_value(kind, value=None):
    out = bytes([KX_TYPES[kind]])
    if kind in ("i4", "ref-i4", "bool"):
        return out + struct.pack("<q", value or 0)
    if kind in ("r8", "ref-r8"):
        return out + struct.pack("<d", value or 0.0)
    if kind in ("bstr", "ref-bstr"):
        if isinstance(value, int):
            return out + bytes([0xF0 + value])  # a known name: 0 the document, 2 saved.mrk
        text = (value or "").encode("latin-1")
        return out + bytes([len(text)]) + text
    if kind == "ref-variant":
        return out + value
    if kind == "array-variant":
        return out + bytes([len(value)]) + b"".join(value)
    return out


def kx_call(dispid, flags, *arguments):
    return bytes([kx_member(dispid), flags, len(arguments)]) + b"".join(reversed(arguments))


def keplanx_invoke_seeds(out):
    method = KX_METHOD | KX_PUMP
    put = KX_PUT | KX_NAMED | KX_PUMP
    write(out, "pages", kx_call(3, put, kx_value("i4", 2)) + kx_call(4, KX_GET) +
          kx_call(9, method) + kx_call(12, method, kx_value("ref-i4", 90)) +
          kx_call(13, method, kx_value("ref-r8", 2.5)) + kx_call(8, method) + kx_call(11, method))
    write(out, "layers", kx_call(25, method, kx_value("bstr", "Second"), kx_value("bstr", "Ann"),
                                 kx_value("ref-i4")) +
          kx_call(29, method, kx_value("i4", 1)) + kx_call(27, method, kx_value("i4", 1), kx_value("bstr", "Renamed")) +
          kx_call(24, method, kx_value("i4", 0), kx_value("ref-bstr", "")) +
          kx_call(22, method, kx_value("i4", 0), kx_value("i4", 0)) +
          kx_call(32, method, kx_value("i4", 0), kx_value("ref-i4")) +
          kx_call(26, method, kx_value("i4", 1)) + kx_call(20, method, kx_value("ref-i4")) +
          kx_call(21, method, kx_value("i4", 0), kx_value("ref-bstr", "")))
    write(out, "markup-files", kx_call(36, method, kx_value("bstr", 2)) + kx_call(37, method, kx_value("i4", 0)) +
          kx_call(34, method, kx_value("bstr", 2)) + kx_call(46, method, kx_value("ref-bstr", "")) +
          kx_call(37, method, kx_value("i4", -1)) + kx_call(35, method, kx_value("bstr", 2)) +
          kx_call(33, method, kx_value("bstr", "Other"), kx_value("bstr", "Bob")) +
          kx_call(30, method, kx_value("bstr", "Carol")) + kx_call(41, method, kx_value("ref-bstr", "")))
    write(out, "view", kx_call(48, method, kx_value("r8", 0.5), kx_value("r8", 0.5), kx_value("r8", 2.0),
                               kx_value("r8", 1.5)) +
          kx_call(47, method, kx_value("ref-r8"), kx_value("ref-r8"), kx_value("ref-r8"), kx_value("ref-r8")) +
          kx_call(14, method, kx_value("ref-i4", 1)) +
          kx_call(15, method, kx_value("ref-i4", 1), kx_value("ref-i4")) +
          kx_call(65, method, kx_value("ref-i4")) + kx_call(-501, put, kx_value("i4", 0xFF8000)) +
          kx_call(18, method, kx_value("i4", 0), kx_value("i4", 0)) + kx_call(16, method, kx_value("ref-i4")) +
          kx_call(17, method, kx_value("i4", 0), kx_value("ref-bstr", "")))
    write(out, "tools-and-dialogs", b"".join(kx_call(d, method) for d in
                                             (51, 52, 53, 54, 55, 56, 57, 62, 31, 58, 59, 60, 45, 38, 39, 40)))
    write(out, "printing", kx_call(50, method) + kx_call(42, method) + kx_call(43, method))
    write(out, "properties", b"".join(kx_call(d, KX_GET) for d in (1, 3, 4, 7, 19, 44, 49, 61, -501)) +
          kx_call(7, put, kx_value("i4", 0)) + kx_call(49, put, kx_value("i4", 0)) +
          kx_call(44, put, kx_value("i4", 0)) + kx_call(61, put, kx_value("i4", 1)) +
          kx_call(63, method, kx_value("ref-i4")))
    write(out, "documents", kx_call(5, method, kx_value("bstr", "Item"), kx_value("i4", 7)) +
          kx_call(6, method, kx_value("i4", 7)) + kx_call(19, put, kx_value("bstr", "file:two.ktd")) +
          kx_call(1, put, kx_value("bstr", 0)) + kx_call(2, method) + kx_call(1, put, kx_value("bstr", 3)))
    write(out, "odd-arguments", kx_call(3, put, kx_value("ref-variant", kx_value("bstr", "2"))) +
          kx_call(30, method, kx_value("array-variant", [kx_value("i4", 1), kx_value("bstr", "x")])) +
          kx_call(13, method, kx_value("bool", 1)) + kx_call(3, KX_METHOD | KX_GET, kx_value("empty")))


# ---- PARAMs of a web page for the control's property bag (keplanx_properties_fuzz) ----
def keplanx_params_seeds(out):
    write(out, "all.params", "FileName=docs/site.dwg\nSRC=file:///tmp/plans/site%20plan.ktd\nCurrentPage=2\n"
                             "BackColor=12632256\nToolbarEnabled=0\n_cx=2540\n_cy=1270\n")
    write(out, "odd-values.params", "filename=\nCURRENTPAGE=-1\nBackColor=&HFF00FF\nToolbarEnabled=yes\n"
                                    "_cx=-5\n_cy=99999999999\n")
    write(out, "url.params", "SRC=http://example.invalid/plan.dwf\nCurrentPage=1e3\nUnknown=1\n")


# ---- crvdrv.ini as the kernel binding reads it (driver_list_fuzz) ----
def ini_seeds(out):
    write(out, "drivers.ini", "[crvkrnl]\npng=libcrvraster.so\ntif = libcrvraster.so, TIFF images\n"
                              "bmp=libcrvraster.so\njpg=libcrvraster.so\nw2d=libCorvDwf.so\ndwf=libCorvDwf.so\n"
                              "xyz=libcrvraster.so\n\n[idrivers]\ndwf=01libCorvDwf.so,DWF drawings\n"
                              "[CadHybrid]\nRCADRef=RLC\nCADOvlRes=\nCADOverlay=TIF\n"
                              "[DWF]\nUseTTF=1\n[cdl_section]\ncdl=true\n")
    write(out, "odd-values.ini", "[CRVKRNL]\n.png=libcrvraster.so\nTIF=  ,libcrvraster.so\nbmp=../libcrvraster.so\n"
                                 "w2d=libCorvDwf.so,,,\ndwf\n=libCorvDwf.so\nxyz=.\n[crvkrnl]\npng=none.so\n")
    write(out, "cad-hybrid.ini", "[crvkrnl]\npng=libcrvraster.so\ndwf=libCorvDwf.so\n\n"
                                 "[idrivers]\npng=01libcrvraster.so,PNG images\nbmp=01libcrvraster.so,Windows bitmaps\n"
                                 "dwf=01libCorvDwf.so\nxyz=01\n\n"
                                 "[CadHybrid]\nRCADRef=rcd,RCD\nCADOvlRes=,ovr,,\nCADOverlay=tif\n")


# ---- File names: UTF-8 of the code page, beyond it, and no UTF-8 ----

def name_seeds(out):
    write(out, "accented", "\u00dcberpr\u00fcfung \u2013 Grundri\u00df.dwf".encode("utf-8"))
    write(out, "outside", "\u03a9\u00e4 \u4e2d.dwf".encode("utf-8"))
    write(out, "mixed", b"alt \xe4 \xc3\x83\xc2\xbc \xed\xa0\x80.mrk")


def main():
    png_seeds(folder("raster"))
    tiff_seeds(os.path.join(HERE, "raster"))
    bmp_seeds(os.path.join(HERE, "raster"))
    checkerboard_seeds(os.path.join(HERE, "raster"))
    black_white_seeds(os.path.join(HERE, "raster"))
    bodies = w2d_seeds(folder("w2d"))
    dwf_seeds(folder("dwf"), folder("dwf-entries"), bodies)
    dxf_seeds(folder("dxf"))
    mrk_seeds(folder("mrk"))
    mrk_entity_seeds(folder("mrk-entity"))
    uue_seeds(folder("uue"))
    xml_seeds(folder("xml"))
    daf_seeds(folder("daf"))
    com_seeds(folder("com"))
    instance_seeds(folder("instance"))
    command_line_seeds(folder("command-line"))
    keplanx_invoke_seeds(folder("keplanx-invoke"))
    keplanx_params_seeds(folder("keplanx-params"))
    ini_seeds(folder("ini"))
    name_seeds(folder("names"))


if __name__ == "__main__":
    main()

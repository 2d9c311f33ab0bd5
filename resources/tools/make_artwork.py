#!/usr/bin/env python3
"""Draws Orvanto's artwork into resources/images: the six toolbar icons, the
drop-down arrows of the Ruby Graphite style, the list area's background and
the success and failure pictures of a record; and the program's icon for the
desktop into resources/icons (an SVG, and PNGs rendered from it).

    python3 resources/tools/make_artwork.py          everything
    python3 resources/tools/make_artwork.py icon     only the program's icon

The program's icon needs only rsvg-convert (librsvg2-bin).

Needs ImageMagick (``magick`` or ``convert``) and the DejaVu fonts
(fonts-dejavu-core), found by their fontconfig names.  The output is
deterministic: the PNGs carry no time stamps or other metadata, so running the
script again on the same ImageMagick gives the same files.

The toolbar icons are drawn on a 16-unit grid at 16 times their size and then
box-averaged down to 16 x 16, so edges that lie on the grid stay sharp and the
rest is anti-aliased by exact coverage.
"""

import math
import pathlib
import shutil
import subprocess
import sys
import tempfile

IMAGES = pathlib.Path(__file__).resolve().parent.parent / "images"
ICONS_DIR = pathlib.Path(__file__).resolve().parent.parent / "icons"

FONT_BOLD = "DejaVu-Sans-Bold"

# The ruby palette shared by every picture.
RUBY_LIGHT = "#f2475c"
RUBY = "#d41c33"
RUBY_DEEP = "#a10c20"
RUBY_RIM = "#6e0614"
GRAPHITE = "#3c3d42"
GRAPHITE_LIGHT = "#8a8c94"
WHITE = "#ffffff"

ICON = 16  # pixels
SUPER = 16  # drawing scale of the icons


def imagemagick():
    for name in ("magick", "convert"):
        path = shutil.which(name)
        if path:
            return [path]
    sys.exit("make_artwork: ImageMagick (magick or convert) is not installed")


def run(*args):
    subprocess.run(imagemagick() + [str(a) for a in args], check=True)


# PNG output without time stamps, names or other chunks that change per run.
PNG_CLEAN = ["-strip", "-define", "png:exclude-chunks=date,time,tEXt,zTXt,iTXt"]


# --- MVG helpers -------------------------------------------------------------


def num(v):
    """A coordinate in MVG text, without needless decimals."""
    return ("%.3f" % v).rstrip("0").rstrip(".")


def pts(points, scale=1.0):
    return " ".join("%s,%s" % (num(x * scale), num(y * scale)) for x, y in points)


def gradient(name, x1, y1, x2, y2, stops):
    lines = ["push gradient '%s' linear %s,%s %s,%s" % (name, num(x1), num(y1), num(x2), num(y2))]
    lines += ["stop-color '%s' %s" % (colour, num(at)) for colour, at in stops]
    lines.append("pop gradient")
    return lines


def defs(*gradients):
    lines = ["push defs"]
    for g in gradients:
        lines += g
    lines.append("pop defs")
    return lines


def group(*body):
    return ["push graphic-context", *body, "pop graphic-context"]


# --- toolbar icons -----------------------------------------------------------
# Coordinates are in icon pixels (0..16, the pixel (x, y) covers [x, x+1) x
# [y, y+1)); S() scales them to the drawing canvas.


def S(v):
    return num(v * SUPER)


def ruby_defs():
    size = ICON * SUPER
    return defs(
        gradient("ruby", 0, 0, 0, size, [(RUBY_LIGHT, 0), (RUBY, 0.45), (RUBY_DEEP, 1)]),
        gradient("frame", 0, 0, 0, size, [("#9a9ca4", 0), (GRAPHITE, 1)]),
    )


def tile(rim=1.0):
    """A red rounded square filling the icon, its straight edges on the grid."""
    r = 3
    lo, hi = 1 + rim / 2, 15 - rim / 2
    return group(
        "fill 'url(#ruby)'",
        "stroke '%s'" % RUBY_RIM,
        "stroke-width %s" % S(rim),
        "roundrectangle %s,%s %s,%s %s,%s" % (S(lo), S(lo), S(hi), S(hi), S(r), S(r)),
    )


def disc(rim=0.75):
    """A red disc filling the icon."""
    radius = 7.5 - rim / 2
    return group(
        "fill 'url(#ruby)'",
        "stroke '%s'" % RUBY_RIM,
        "stroke-width %s" % S(rim),
        "circle %s,%s %s,%s" % (S(8), S(8), S(8), S(8 - radius)),
    )


def polygon(points, fill, stroke=None, width=0.0):
    body = ["fill '%s'" % fill]
    if stroke:
        body += ["stroke '%s'" % stroke, "stroke-width %s" % S(width), "stroke-linejoin round"]
    else:
        body.append("stroke none")
    body.append("polygon " + pts(points, SUPER))
    return group(*body)


def rect(x1, y1, x2, y2, fill, radius=0.0):
    if radius:
        shape = "roundrectangle %s,%s %s,%s %s,%s" % (S(x1), S(y1), S(x2), S(y2), S(radius), S(radius))
    else:
        shape = "rectangle %s,%s %s,%s" % (S(x1), S(y1), S(x2), S(y2))
    return group("fill '%s'" % fill, "stroke none", shape)


def icon_import():
    """A window with a red arrow pointing into it."""
    body = ruby_defs()
    # The window: a graphite frame, a title bar and a white client area.
    body += group(
        "fill 'url(#frame)'",
        "stroke none",
        "roundrectangle %s,%s %s,%s %s,%s" % (S(4), S(1), S(16), S(15), S(1), S(1)),
    )
    body += rect(5, 4, 15, 14, WHITE)
    body += rect(12, 2, 13, 3, "#d8d9de")
    body += rect(14, 2, 15, 3, RUBY_LIGHT)
    # The arrow, coming in from the left and ending inside the window.
    arrow = [(0.6, 7), (5, 7), (5, 4.2), (11, 9), (5, 13.8), (5, 11), (0.6, 11)]
    body += polygon(arrow, "url(#ruby)", RUBY_RIM, 0.8)
    return body


def icon_tick():
    """A red tick."""
    body = ruby_defs()
    line = "polyline " + pts([(2.2, 8.6), (6.2, 12.4), (13.8, 3.4)], SUPER)
    body += group("fill none", "stroke '%s'" % RUBY_RIM, "stroke-width %s" % S(4.2),
                  "stroke-linecap round", "stroke-linejoin round", line)
    body += group("fill none", "stroke 'url(#ruby)'", "stroke-width %s" % S(2.7),
                  "stroke-linecap round", "stroke-linejoin round", line)
    return body


def icon_cancel():
    """A white cross on a red tile."""
    body = ruby_defs() + tile()
    for a, b in (((4.6, 4.6), (11.4, 11.4)), ((11.4, 4.6), (4.6, 11.4))):
        body += group("fill none", "stroke '%s'" % WHITE, "stroke-width %s" % S(2.3),
                      "stroke-linecap round", "line " + pts([a, b], SUPER))
    return body


def icon_info():
    """A red disc with a white "i"."""
    body = ruby_defs() + disc()
    body += rect(7, 3, 9, 5, WHITE, 0.6)
    body += polygon([(6, 6.5), (9, 6.5), (9, 11.5), (10, 11.5), (10, 13), (6, 13),
                     (6, 11.5), (7, 11.5), (7, 8), (6, 8)], WHITE)
    return body


def icon_person():
    """A white figure on a red disc."""
    body = ruby_defs() + disc()
    body += group("fill '%s'" % WHITE, "stroke none",
                  "circle %s,%s %s,%s" % (S(8), S(5.6), S(8), S(5.6 - 2.5)))
    shoulders = "path 'M %s,%s C %s,%s %s,%s %s,%s Z'" % (
        S(3.4), S(12.6), S(3.6), S(7.4), S(12.4), S(7.4), S(12.6), S(12.6))
    body += group("fill '%s'" % WHITE, "stroke none", shoulders)
    return body


def icon_update():
    """A white downward arrow with an exclamation mark on red."""
    body = ruby_defs() + tile()
    arrow = [(4, 3), (7, 3), (7, 8), (9, 8), (5.5, 12.5), (2, 8), (4, 8)]
    body += polygon(arrow, WHITE)
    body += rect(11, 3, 13, 9.5, WHITE)
    body += rect(11, 11, 13, 13, WHITE, 0.5)
    return body


ICONS = [icon_import, icon_tick, icon_cancel, icon_info, icon_person, icon_update]


# Every small picture is also made at twice its size ("name@2x.png") for
# screens of device pixel ratio above 1; Qt picks that file by its name.
DENSITIES = ((1, ""), (2, "@2x"))


def make_icons():
    size = ICON * SUPER
    for index, draw in enumerate(ICONS):
        for factor, suffix in DENSITIES:
            run("-size", "%dx%d" % (size, size), "xc:none",
                "-draw", "\n".join(draw()),
                "-scale", "%dx%d" % (ICON * factor, ICON * factor),
                *PNG_CLEAN, "PNG32:%s" % (IMAGES / ("toolbar%d%s.png" % (index, suffix))))


def make_combo_arrows():
    """The small down arrows of the style's drop-down lists (7 x 4)."""
    for name, colour in (("combo-arrow", WHITE), ("combo-arrow-disabled", "#8a8c94")):
        for factor, suffix in DENSITIES:
            run("-size", "%dx%d" % (7 * SUPER, 4 * SUPER), "xc:none",
                "-draw", "fill '%s' stroke none polygon %s" % (colour, pts([(0, 0), (7, 0), (3.5, 4)], SUPER)),
                "-scale", "%dx%d" % (7 * factor, 4 * factor),
                *PNG_CLEAN, "PNG32:%s" % (IMAGES / ("%s%s.png" % (name, suffix))))


# --- pictures ----------------------------------------------------------------


def box_rows(geometry):
    """The first and past-the-last row of a WxH+X+Y bounding box."""
    dims, _, y = geometry.strip().replace("-", "+-").split("+")[:3]
    return int(y), int(y) + int(dims.split("x")[1])


def make_background(factor=1, suffix=""):
    """The list area's background: the product name, slanted, on white; at
    twice the size the same drawing with every length doubled."""
    width, height = 1200 * factor, 389 * factor
    size = "%dx%d" % (width, height)
    shear = math.tan(math.radians(14))  # the italic slant
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        mask, rim, shadow = tmp / "mask.png", tmp / "rim.png", tmp / "shadow.png"
        # The word as a grey mask, sheared about the picture's middle so that
        # it stays centred.
        run("-size", size, "xc:black", "-fill", "white", "-font", FONT_BOLD,
            "-pointsize", 236 * factor, "-gravity", "center", "-annotate", "+0+%d" % (4 * factor),
            "Orvanto",
            "-virtual-pixel", "black", "-distort", "AffineProjection",
            "1,0,%s,1,%s,0" % (num(-shear), num(shear * height / 2)),
            "-colorspace", "gray", mask)
        run(mask, "-morphology", "Dilate", "Disk:%s" % num(2.5 * factor), rim)
        # The shading runs over the letters' own height, not the picture's.
        box = subprocess.run(imagemagick() + [str(mask), "-format", "%@", "info:"],
                             check=True, capture_output=True, text=True).stdout
        top, bottom = box_rows(box)
        shading = ["(", "-size", "%dx%d" % (width, top), "xc:%s" % RUBY_LIGHT, ")",
                   "(", "-size", "%dx%d" % (width, bottom - top), "gradient:%s-%s" % (RUBY_LIGHT, RUBY_DEEP), ")",
                   "(", "-size", "%dx%d" % (width, height - bottom), "xc:%s" % RUBY_DEEP, ")",
                   "-append"]
        run(mask, "-blur", "0x%d" % (9 * factor), "-roll", "+%d+%d" % (8 * factor, 12 * factor),
            "-evaluate", "multiply", "0.32", shadow)
        run("-size", size, "xc:white",
            # a soft shadow
            "(", "-size", size, "xc:black", shadow, "-alpha", "off",
            "-compose", "CopyOpacity", "-composite", ")",
            "-compose", "Over", "-composite",
            # a dark ruby rim
            "(", "-size", size, "xc:%s" % RUBY_RIM, rim, "-alpha", "off",
            "-compose", "CopyOpacity", "-composite", ")",
            "-compose", "Over", "-composite",
            # the letters, shaded from light ruby at the top to deep ruby
            "(", *shading, mask, "-alpha", "off",
            "-compose", "CopyOpacity", "-composite", ")",
            "-compose", "Over", "-composite",
            "-alpha", "off", *PNG_CLEAN, "PNG24:%s" % (IMAGES / ("background%s.png" % suffix)))


def chart_grid(width, height):
    """Faint chart lines behind the arrows of the result pictures."""
    lines = ["stroke '#e6e6ea'", "stroke-width 1", "fill none"]
    for x in range(40, width, 40):
        lines.append("line %d.5,20 %d.5,%d" % (x, x, height - 20))
    for y in range(20, height - 10, 40):
        lines.append("line 20,%d.5 %d,%d.5" % (y, width - 20, y))
    axes = ["stroke '%s'" % GRAPHITE_LIGHT, "stroke-width 3", "fill none",
            "polyline 30,20 30,%d %d,%d" % (height - 30, width - 20, height - 30)]
    return group(*lines) + group(*axes)


def arrow_picture(name, start, end, label, font_size, break_at=None, bend=0.0):
    """A broad ruby arrow from start to end on a chart, with label along it.

    With break_at (a fraction of the shaft) the arrow is broken there: the
    front part is torn off along a jagged line and turned by bend degrees.
    """
    width, height = 400, 300
    (x1, y1), (x2, y2) = start, end
    angle = math.atan2(y2 - y1, x2 - x1)
    length = math.hypot(x2 - x1, y2 - y1)
    half, head, head_half = 30, 86, 64
    shaft_end = length - head
    front = [(shaft_end, -half), (shaft_end, -head_half), (length, 0),
             (shaft_end, head_half), (shaft_end, half)]

    def turn(points, a, cx=0.0, cy=0.0):
        c, s = math.cos(a), math.sin(a)
        return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c)
                for x, y in points]

    def place(points):
        return [(x1 + x, y1 + y) for x, y in turn(points, angle)]

    if break_at is None:
        pieces = [[(0, -half), *front, (0, half)]]
    else:
        cut = shaft_end * break_at
        crack = [(cut + dx, dy) for dx, dy in
                 ((4, -half), (-5, -half / 2), (6, 0), (-4, half / 2), (3, half))]
        gap = 7
        torn = [(x + gap, y) for x, y in crack]
        tail = [(0, -half), *crack, (0, half)]
        head_piece = [torn[0], *front, *reversed(torn)]
        pieces = [tail, turn(head_piece, math.radians(bend), cut, half)]

    # The shapes are placed in the picture's own coordinates and shaded with
    # -sparse-color: an MVG gradient only runs straight down, and the shading
    # has to run across the arrow, from its upper edge to its lower.
    size = "%dx%d" % (width, height)
    shapes, layers = [], []
    for index, piece in enumerate(pieces):
        xs = [x for x, _ in piece]
        mid = (min(xs) + max(xs)) / 2
        across = [(mid, -head_half), (mid, head_half)]
        if index:
            across = turn(across, math.radians(bend), shaft_end * break_at, half)
        (gx1, gy1), (gx2, gy2) = place(across)
        outline = place(piece)
        shapes.append(outline)
        layers += ["(", "-size", size, "xc:white", "-sparse-color", "Barycentric",
                   "%s,%s %s %s,%s %s" % (num(gx1), num(gy1), RUBY_LIGHT, num(gx2), num(gy2), RUBY_DEEP),
                   "(", "-size", size, "xc:black", "-fill", "white", "-stroke", "none",
                   "-draw", "polygon " + pts(outline), ")",
                   "-alpha", "off", "-compose", "CopyOpacity", "-composite", ")",
                   "-compose", "Over", "-composite"]
    under = chart_grid(width, height)
    for outline in shapes:
        under += group("fill '#00000030'", "stroke none",
                       "polygon " + pts([(x + 5, y + 7) for x, y in outline]))
    over = []
    for outline in shapes:
        over += group("fill none", "stroke '%s'" % RUBY_RIM, "stroke-width 3",
                      "stroke-linejoin round", "polygon " + pts(outline))
    # The label, centred on the shaft (or on the part left before the break).
    text_x = shaft_end / 2 if break_at is None else shaft_end * break_at / 2
    over += group("translate %s,%s" % (num(x1), num(y1)), "rotate %s" % num(math.degrees(angle)),
                  "fill '%s'" % WHITE, "stroke none", "font '%s'" % FONT_BOLD,
                  "font-size %d" % font_size, "text-anchor middle",
                  "text %s,%s '%s'" % (num(text_x), num(font_size * 0.36), label))
    run("-size", size, "xc:white", "-draw", "\n".join(under), *layers,
        "-draw", "\n".join(over),
        "-alpha", "off", *PNG_CLEAN, "PNG24:%s" % (IMAGES / name))


def make_success():
    arrow_picture("success.png", (64, 242), (370, 54), "SUCCESS", 35)


def make_failure():
    arrow_picture("failure.png", (60, 50), (356, 204), "HIBA", 38, break_at=0.62, bend=14)


# --- the program's icon --------------------------------------------------------

APP_ICON_SIZES = (48, 128, 256)


def app_icon_svg():
    """A film frame with a play mark on a ruby tile, and the arrows of a
    conversion below it; drawn on a 256-unit canvas."""
    holes = []
    for x in range(60, 200, 24):
        for y in (72, 156):
            holes.append('    <rect x="%d" y="%d" width="12" height="10" rx="2" fill="%s"/>'
                         % (x, y, GRAPHITE))
    chevrons = []
    for x in (92, 136):
        chevrons.append('    <path d="M %d 194 L %d 208 L %d 222" fill="none" stroke="%s" '
                        'stroke-width="12" stroke-linecap="round" stroke-linejoin="round"/>'
                        % (x, x + 16, x, WHITE))
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '  <defs>',
        '    <linearGradient id="ruby" x1="0" y1="0" x2="0" y2="1">',
        '      <stop offset="0" stop-color="%s"/>' % RUBY_LIGHT,
        '      <stop offset="0.45" stop-color="%s"/>' % RUBY,
        '      <stop offset="1" stop-color="%s"/>' % RUBY_DEEP,
        '    </linearGradient>',
        '    <linearGradient id="film" x1="0" y1="0" x2="0" y2="1">',
        '      <stop offset="0" stop-color="#ffffff"/>',
        '      <stop offset="1" stop-color="#e4e5ea"/>',
        '    </linearGradient>',
        '  </defs>',
        '  <rect x="12" y="12" width="232" height="232" rx="48" fill="url(#ruby)" '
        'stroke="%s" stroke-width="8"/>' % RUBY_RIM,
        '  <rect x="44" y="56" width="168" height="124" rx="12" fill="url(#film)" '
        'stroke="%s" stroke-width="6"/>' % RUBY_RIM,
        '  <g>',
        *holes,
        '  </g>',
        '  <path d="M 112 94 L 152 118 L 112 142 Z" fill="%s" stroke="%s" stroke-width="6" '
        'stroke-linejoin="round"/>' % (RUBY, RUBY_RIM),
        '  <g>',
        *chevrons,
        '  </g>',
        '</svg>',
        '',
    ])


def make_app_icon():
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        sys.exit("make_artwork: rsvg-convert (librsvg2-bin) is not installed")
    ICONS_DIR.mkdir(parents=True, exist_ok=True)
    svg = ICONS_DIR / "orvanto.svg"
    svg.write_text(app_icon_svg(), encoding="utf-8")
    for size in APP_ICON_SIZES:
        subprocess.run([rsvg, "--width", str(size), "--height", str(size), "--format", "png",
                        "--output", str(ICONS_DIR / ("orvanto-%d.png" % size)), str(svg)],
                       check=True)


def main():
    if sys.argv[1:] == ["icon"]:
        make_app_icon()
        return
    if sys.argv[1:]:
        sys.exit("usage: make_artwork.py [icon]")
    IMAGES.mkdir(parents=True, exist_ok=True)
    make_icons()
    make_combo_arrows()
    for factor, suffix in DENSITIES:
        make_background(factor, suffix)
    make_success()
    make_failure()
    make_app_icon()


if __name__ == "__main__":
    main()

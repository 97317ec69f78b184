#!/usr/bin/python3
"""Builds alex.ttf, the demo's title face: a bold, square-round display font.

Every glyph is drawn as rectangles and slanted strokes on a fixed grid (stems 120
units, bars 100, caps 500 high on a 700 unit em). The pieces are merged into one
outline with pyclipper, so FreeType never sees overlapping contours, and then the
corners are rounded with single quadratic segments: big radii at the outer corners
of the round letters, a small softening radius everywhere else.

usage: make_font.py OUT.ttf
"""

import math
import sys

import pyclipper
from fontTools.agl import UV2AGL
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_0

UNITS_PER_EM = 700
CAP = 500          # cap height and ascender of b, d, h, k, l
XH = 370           # x-height
DESC = -150        # descender of g, j, p, q, y
S = 120            # vertical stem
T = 100            # horizontal bar of capitals and digits
TL = 90            # horizontal bar of lowercase
SIDE = 40          # side bearing on both sides of every glyph
SPACE_ADVANCE = 260

SOFT = 12          # rounding of every other convex corner
BIG = (150, 45)    # outer / counter radius of round capitals and digits
MID = (110, 35)
SMALL = (60, 0)
LOW = (130, 40)    # round lowercase
REACH = 150        # how far from a frame corner a glyph corner still counts as that corner


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def poly(*points):
    return list(points)


def stroke(x0, y0, x1, y1, width):
    """A slanted stroke with horizontal ends, `width` units wide measured across x."""
    h = width / 2
    return [(x0 - h, y0), (x0 + h, y0), (x1 + h, y1), (x1 - h, y1)]


def ring(x0, y0, x1, y1, stem=S, bar=T):
    return [rect(x0, y0, x1, y0 + bar), rect(x0, y1 - bar, x1, y1),
            rect(x0, y0, x0 + stem, y1), rect(x1 - stem, y0, x1, y1)]


def mirror(shapes, width):
    return [[(width - x, y) for x, y in reversed(s)] for s in shapes]


class Glyph:
    """Pieces of one glyph, its body width and where its corners are rounded.

    rounds: (frame, corners, (outer, counter)) -- convex corners near the listed
    corners ("tl tr bl br") of frame get the outer radius, concave ones the counter
    radius. frame None means the glyph's own bounding box.
    """

    def __init__(self, width, shapes, rounds=()):
        self.width = width
        self.shapes = shapes
        self.rounds = list(rounds)


def caps():
    W, H, m = 480, CAP, 200  # m: bottom of the middle bar
    g = {}
    g['A'] = Glyph(W, ring(0, 0, W, H)[1:] + [rect(0, 190, W, 190 + T)], [(None, 'tl tr', BIG)])
    g['B'] = Glyph(W, [rect(0, 0, S, H), rect(0, H - T, W - 30, H), rect(0, 0, W - S, T), rect(0, m, W - 30, m + T),
                       rect(W - S - 30, 250, W - 30, H), rect(W - S, 0, W, 250)],
                   [((0, 250, W - 30, H), 'tr br', MID), ((0, 0, W, 250), 'tr br', MID)])
    g['C'] = Glyph(W, [rect(0, 0, S, H), rect(0, H - T, W, H), rect(0, 0, W, T),
                       rect(W - S, H - T - 60, W, H), rect(W - S, 0, W, T + 60)], [(None, 'tl tr bl br', BIG)])
    g['D'] = Glyph(W, ring(0, 0, W, H), [(None, 'tr br', BIG)])
    g['E'] = Glyph(W, [rect(0, 0, S, H), rect(0, H - T, W, H), rect(0, m, W - 40, m + T), rect(0, 0, W, T)])
    g['F'] = Glyph(W, [rect(0, 0, S, H), rect(0, H - T, W, H), rect(0, 190, W - 40, 190 + T)])
    g['G'] = Glyph(W, [rect(0, 0, S, H), rect(0, H - T, W, H), rect(0, 0, W, T), rect(W - S, H - T - 60, W, H),
                       rect(W - S, 0, W, 270), rect(250, 170, W, 270)], [(None, 'tl tr bl br', BIG)])
    g['H'] = Glyph(W, [rect(0, 0, S, H), rect(W - S, 0, W, H), rect(0, m, W, m + T)])
    g['I'] = Glyph(S, [rect(0, 0, S, H)])
    g['J'] = Glyph(W, [rect(W - S, 0, W, H), rect(0, 0, W, T), rect(0, 0, S, 170)], [(None, 'bl br', BIG)])
    g['K'] = Glyph(W, [rect(0, 0, S, H), stroke(150, 175, W - 75, H, 150), stroke(240, 290, W - 75, 0, 140)])
    g['L'] = Glyph(W - 40, [rect(0, 0, S, H), rect(0, 0, W - 40, T)])
    g['M'] = Glyph(600, [rect(0, 0, S, H), rect(240, 0, 360, H), rect(480, 0, 600, H), rect(0, H - T, 600, H)],
                   [(None, 'tl tr', BIG)])
    g['N'] = Glyph(W, [rect(0, 0, S, H), rect(W - S, 0, W, H), stroke(75, H, W - 75, 0, 150)])
    g['O'] = Glyph(W, ring(0, 0, W, H), [(None, 'tl tr bl br', BIG)])
    g['P'] = Glyph(W, [rect(0, 0, S, H)] + ring(0, 190, W, H), [((0, 190, W, H), 'tr br', BIG)])
    g['Q'] = Glyph(W, ring(0, 0, W, H) + [stroke(320, 60, 400, -90, 120)], [((0, 0, W, H), 'tl tr bl br', BIG)])
    g['R'] = Glyph(W, [rect(0, 0, S, H)] + ring(0, 190, W, H) + [stroke(330, 190, W - 65, 0, 130)],
                   [((0, 190, W, H), 'tr', BIG)])
    g['S'] = Glyph(W, [rect(0, H - T, W, H), rect(0, m, W, m + T), rect(0, 0, W, T),
                       rect(0, m, S, H), rect(W - S, 0, W, m + T)],
                   [((0, m, W, H), 'tl', BIG), ((0, m, W, H), 'bl', SMALL),
                    ((0, 0, W, m + T), 'br', BIG), ((0, 0, W, m + T), 'tr', SMALL)])
    g['T'] = Glyph(W, [rect(0, H - T, W, H), rect(180, 0, 300, H)])
    g['U'] = Glyph(W, [rect(0, 0, S, H), rect(W - S, 0, W, H), rect(0, 0, W, T)], [(None, 'bl br', BIG)])
    g['V'] = Glyph(W, [stroke(75, H, W / 2, 0, 150), stroke(W - 75, H, W / 2, 0, 150)])
    g['W'] = Glyph(640, [rect(0, 0, S, H), rect(260, 0, 380, 360), rect(520, 0, 640, H), rect(0, 0, 640, T)],
                   [(None, 'bl br', BIG)])
    g['X'] = Glyph(W, [stroke(75, 0, W - 75, H, 150), stroke(W - 75, 0, 75, H, 150)])
    g['Y'] = Glyph(W, [stroke(75, H, W / 2, 230, 150), stroke(W - 75, H, W / 2, 230, 150), rect(165, 0, 315, 240)])
    g['Z'] = Glyph(W, [rect(0, H - T, W, H), rect(0, 0, W, T), stroke(85, T, W - 85, H - T, 170)])
    return g


def lowercase():
    W, X, A = 420, XH, CAP
    g = {}
    bowl = ring(0, 0, W, X, S, TL)
    g['a'] = Glyph(W, bowl + [rect(W - S, 0, W + 20, 60)], [((0, 0, W, X), 'tl bl', LOW)])
    g['b'] = Glyph(W, bowl + [rect(0, 0, S, A)], [((0, 0, W, X), 'tr br', LOW)])
    g['c'] = Glyph(W, [rect(0, 0, S, X), rect(0, X - TL, W, X), rect(0, 0, W, TL),
                       rect(W - S, X - TL - 40, W, X), rect(W - S, 0, W, TL + 40)], [(None, 'tl tr bl br', LOW)])
    g['d'] = Glyph(W, bowl + [rect(W - S, 0, W, A)], [((0, 0, W, X), 'tl bl', LOW)])
    g['e'] = Glyph(W, [rect(0, 0, S, X), rect(0, X - 85, W, X), rect(0, 150, W, 225), rect(0, 0, W, 85),
                       rect(W - S, 150, W, X)], [(None, 'tl tr bl', LOW)])
    g['f'] = Glyph(330, [rect(40, 0, 160, A), rect(40, A - TL, 330, A), rect(0, X - TL, 290, X)],
                   [((40, 0, 330, A), 'tl', LOW)])
    g['g'] = Glyph(W, bowl + [rect(W - S, DESC, W, X), rect(0, DESC, W, DESC + TL)],
                   [((0, 0, W, X), 'tl bl', LOW), ((0, DESC, W, X), 'br', LOW)])
    g['h'] = Glyph(W, [rect(0, 0, S, A), rect(0, X - TL, W, X), rect(W - S, 0, W, X)], [((0, 0, W, X), 'tr', LOW)])
    g['i'] = Glyph(S, [rect(0, 0, S, X), rect(0, X + 45, S, X + 45 + 110)])
    g['j'] = Glyph(240, [rect(240 - S, DESC, 240, X), rect(0, DESC, 240, DESC + TL), rect(240 - S, X + 45, 240, X + 155)],
                   [((0, DESC, 240, X), 'br', LOW)])
    g['k'] = Glyph(W, [rect(0, 0, S, A), stroke(145, 125, W - 70, X, 140), stroke(225, 220, W - 70, 0, 130)])
    g['l'] = Glyph(S, [rect(0, 0, S, A)])
    g['m'] = Glyph(620, [rect(0, 0, S, X), rect(250, 0, 370, X), rect(500, 0, 620, X), rect(0, X - TL, 620, X)],
                   [((0, 0, 620, X), 'tr', LOW), ((0, 0, 370, X), 'tr', (60, 30))])
    g['n'] = Glyph(W, [rect(0, 0, S, X), rect(0, X - TL, W, X), rect(W - S, 0, W, X)], [((0, 0, W, X), 'tr', LOW)])
    g['o'] = Glyph(W, bowl, [(None, 'tl tr bl br', LOW)])
    g['p'] = Glyph(W, bowl + [rect(0, DESC, S, X)], [((0, 0, W, X), 'tr br', LOW)])
    g['q'] = Glyph(W, bowl + [rect(W - S, DESC, W, X)], [((0, 0, W, X), 'tl bl', LOW)])
    g['r'] = Glyph(330, [rect(0, 0, S, X), rect(0, X - TL, 330, X)], [((0, 0, 330, X), 'tr', LOW)])
    g['s'] = Glyph(W, [rect(0, X - 85, W, X), rect(0, 142, W, 227), rect(0, 0, W, 85),
                       rect(0, 142, S, X), rect(W - S, 0, W, 227)],
                   [((0, 142, W, X), 'tl', LOW), ((0, 142, W, X), 'bl', SMALL),
                    ((0, 0, W, 227), 'br', LOW), ((0, 0, W, 227), 'tr', SMALL)])
    g['t'] = Glyph(330, [rect(40, 0, 160, 470), rect(0, X - TL, 300, X), rect(40, 0, 330, TL)],
                   [((40, 0, 330, X), 'bl', LOW)])
    g['u'] = Glyph(W, [rect(0, 0, S, X), rect(0, 0, W, TL), rect(W - S, 0, W, X)], [((0, 0, W, X), 'bl', LOW)])
    g['v'] = Glyph(W, [stroke(70, X, W / 2, 0, 140), stroke(W - 70, X, W / 2, 0, 140)])
    g['w'] = Glyph(620, [rect(0, 0, S, X), rect(250, 0, 370, X), rect(500, 0, 620, X), rect(0, 0, 620, TL)],
                   [((0, 0, 620, X), 'bl br', LOW)])
    g['x'] = Glyph(W, [stroke(70, 0, W - 70, X, 140), stroke(W - 70, 0, 70, X, 140)])
    g['y'] = Glyph(W, [rect(0, 0, S, X), rect(0, 0, W, TL), rect(W - S, DESC, W, X), rect(0, DESC, W, DESC + TL)],
                   [((0, 0, W, X), 'bl', LOW), ((0, DESC, W, X), 'br', LOW)])
    g['z'] = Glyph(W, [rect(0, X - 85, W, X), rect(0, 0, W, 85), stroke(75, 85, W - 75, X - 85, 150)])
    return g


def digits():
    W, H, m = 440, CAP, 200
    g = {}
    g['0'] = Glyph(W, ring(0, 0, W, H) + [stroke(175, 160, 265, 340, 80)], [(None, 'tl tr bl br', BIG)])
    g['1'] = Glyph(W, [rect(180, 0, 300, H), rect(40, H - T, 300, H), rect(40, 0, W - 40, T)])
    g['2'] = Glyph(W, [rect(0, H - T, W, H), rect(W - S, m, W, H), rect(0, m, W, m + T), rect(0, 0, S, m + T),
                       rect(0, 0, W, T)],
                   [((0, m, W, H), 'tr', BIG), ((0, m, W, H), 'br', SMALL), ((0, 0, W, m + T), 'tl', SMALL)])
    g['3'] = Glyph(W, [rect(0, H - T, W, H), rect(80, m, W, m + T), rect(0, 0, W, T), rect(W - S, 0, W, H)],
                   [(None, 'tr br', BIG)])
    g['4'] = Glyph(W, [rect(0, 180, S, H), rect(0, 180, W, 180 + T), rect(260, 0, 380, H)])
    g['5'] = Glyph(W, [rect(0, H - T, W, H), rect(0, m, S, H), rect(0, m, W, m + T), rect(W - S, 0, W, m + T),
                       rect(0, 0, W, T)],
                   [((0, 0, W, m + T), 'tr br', BIG)])
    g['6'] = Glyph(W, [rect(0, 0, S, H), rect(0, H - T, W, H), rect(0, m, W, m + T), rect(W - S, 0, W, m + T),
                       rect(0, 0, W, T)],
                   [(None, 'tl bl', BIG), ((0, 0, W, m + T), 'tr br', BIG)])
    g['7'] = Glyph(W, [rect(0, H - T, W, H), stroke(W - 90, H - T, 150, 0, 150)], [(None, 'tr', SMALL)])
    g['8'] = Glyph(W, ring(20, m, W - 20, H) + ring(0, 0, W, m + T),
                   [((20, m, W - 20, H), 'tl tr', BIG), ((0, 0, W, m + T), 'bl br', BIG)])
    g['9'] = Glyph(W, [rect(W - S, 0, W, H), rect(0, H - T, W, H), rect(0, m, W, m + T), rect(0, m, S, H),
                       rect(0, 0, W, T)],
                   [(None, 'tr br', BIG), ((0, m, W, H), 'tl bl', BIG)])
    return g


def punctuation():
    H = CAP
    dot = rect(0, 0, 110, 110)
    g = {}
    g['space'] = Glyph(None, [])
    g['exclam'] = Glyph(S, [rect(0, 170, S, H), rect(5, 0, 115, 110)])
    g['quotedbl'] = Glyph(240, [rect(0, 320, 90, H), rect(150, 320, 240, H)])
    g['numbersign'] = Glyph(440, [rect(90, 0, 180, H), rect(260, 0, 350, H), rect(0, 120, 440, 210), rect(0, 290, 440, 380)])
    g['dollar'] = Glyph(440, [rect(0, H - T, 440, H), rect(0, 200, 440, 300), rect(0, 0, 440, T),
                              rect(0, 200, S, H), rect(440 - S, 0, 440, 300), rect(170, -70, 270, 0), rect(170, H, 270, H + 70)],
                        [((0, 200, 440, H), 'tl', BIG), ((0, 200, 440, H), 'bl', SMALL),
                         ((0, 0, 440, 300), 'br', BIG), ((0, 0, 440, 300), 'tr', SMALL)])
    g['percent'] = Glyph(480, [rect(0, 330, 150, H), rect(330, 0, 480, 170), stroke(90, 0, 390, H, 130)])
    g['ampersand'] = Glyph(500, ring(30, 250, 330, H, 110, 90) + ring(0, 0, 380, 300, S, T) + [rect(300, 190, 500, 280)],
                           [((30, 250, 330, H), 'tl tr', MID), ((0, 0, 380, 300), 'bl br', MID)])
    g['quotesingle'] = Glyph(90, [rect(0, 320, 90, H)])
    g['parenleft'] = Glyph(210, [rect(0, -60, 110, H + 40), rect(0, H - 50, 210, H + 40), rect(0, -60, 210, 30)],
                           [(None, 'tl bl', MID)])
    g['parenright'] = Glyph(210, mirror(g['parenleft'].shapes, 210), [(None, 'tr br', MID)])
    g['asterisk'] = Glyph(360, [rect(130, 200, 230, H), stroke(60, 230, 300, 470, 110), stroke(300, 230, 60, 470, 110)])
    g['plus'] = Glyph(380, [rect(0, 190, 380, 290), rect(140, 50, 240, 430)])
    g['comma'] = Glyph(110, [dot, poly((45, 0), (110, 0), (60, -110), (0, -110))])
    g['hyphen'] = Glyph(260, [rect(0, 190, 260, 290)])
    g['period'] = Glyph(110, [dot])
    g['slash'] = Glyph(340, [stroke(65, -40, 275, H + 30, 130)])
    g['colon'] = Glyph(110, [dot, rect(0, 250, 110, 360)])
    g['semicolon'] = Glyph(110, g['comma'].shapes + [rect(0, 250, 110, 360)])
    g['less'] = Glyph(380, [stroke(310, 440, 60, 240, 130), stroke(60, 240, 310, 40, 130)])
    g['equal'] = Glyph(380, [rect(0, 100, 380, 200), rect(0, 280, 380, 380)])
    g['greater'] = Glyph(380, mirror(g['less'].shapes, 380))
    g['question'] = Glyph(440, [rect(0, H - T, 440, H), rect(440 - S, 230, 440, H), rect(150, 230, 440, 320),
                                rect(150, 170, 270, 320), rect(155, 0, 265, 110)],
                          [((0, 230, 440, H), 'tr br', MID)])
    g['at'] = Glyph(540, ring(0, -40, 540, H, 90, 80) + ring(150, 110, 390, 340, 80, 70) + [rect(300, 40, 460, 110)],
                    [((0, -40, 540, H), 'tl tr bl', BIG)])
    g['bracketleft'] = Glyph(210, [rect(0, -60, 110, H + 40), rect(0, H - 50, 210, H + 40), rect(0, -60, 210, 30)])
    g['backslash'] = Glyph(340, mirror(g['slash'].shapes, 340))
    g['bracketright'] = Glyph(210, mirror(g['bracketleft'].shapes, 210))
    g['asciicircum'] = Glyph(380, [stroke(60, 260, 190, H, 130), stroke(320, 260, 190, H, 130)])
    g['underscore'] = Glyph(440, [rect(0, -140, 440, -50)])
    g['grave'] = Glyph(200, [stroke(50, H + 110, 150, 410, 110)])
    g['braceleft'] = Glyph(250, [rect(70, -60, 180, H + 40), rect(70, H - 50, 250, H + 40), rect(70, -60, 250, 30),
                                 rect(0, 190, 100, 290)], [((70, -60, 250, H + 40), 'tl bl', MID)])
    g['bar'] = Glyph(110, [rect(0, -110, 110, H + 60)])
    g['braceright'] = Glyph(250, mirror(g['braceleft'].shapes, 250), [((0, -60, 180, H + 40), 'tr br', MID)])
    g['asciitilde'] = Glyph(420, [rect(0, 180, 100, 290), rect(0, 230, 210, 330), rect(210, 150, 420, 250),
                                  rect(320, 190, 420, 300)], [(None, 'tl br', SMALL)])
    return g


def extras(lower):
    g = {}
    e = lower['e']
    g['eacute'] = Glyph(e.width, e.shapes + [poly((170, 420), (280, 420), (360, 540), (230, 540))], e.rounds)
    g['copyright'] = Glyph(560, ring(0, -20, 560, 520, 70, 70) + [rect(140, 110, 230, 390), rect(140, 320, 420, 390),
                                                                   rect(140, 110, 420, 180)],
                           [((0, -20, 560, 520), 'tl tr bl br', BIG), ((140, 110, 420, 390), 'tl bl', (60, 20))])
    g['degree'] = Glyph(200, ring(0, 300, 200, CAP, 70, 70), [(None, 'tl tr bl br', (70, 20))])
    g['bullet'] = Glyph(170, [rect(0, 165, 170, 335)], [(None, 'tl tr bl br', (80, 0))])
    g['.notdef'] = Glyph(400, ring(0, 0, 400, CAP, 50, 50))
    g['.null'] = Glyph(None, [])
    g['nonmarkingreturn'] = Glyph(None, [])
    return g


# --- outline construction ---------------------------------------------------

def merge(shapes):
    """Union of all pieces as contours with the filled side on the left (clipper's convention)."""
    if not shapes:
        return []
    clipper = pyclipper.Pyclipper()
    for s in shapes:
        path = [(int(round(x)), int(round(y))) for x, y in s]
        if not pyclipper.Orientation(path):
            path.reverse()
        clipper.AddPath(path, pyclipper.PT_SUBJECT, True)
    merged = clipper.Execute(pyclipper.CT_UNION, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO)
    contours = [pyclipper.CleanPolygon(c, 1.5) for c in merged]
    contours = [c for c in contours if len(c) >= 3]
    # a fixed start point and order keep the output byte-identical between runs
    contours = [c[c.index(min(c, key=lambda p: (p[1], p[0]))):] + c[:c.index(min(c, key=lambda p: (p[1], p[0])))]
                for c in contours]
    contours.sort(key=lambda c: (min(p[0] for p in c), min(p[1] for p in c)))
    return contours


def corner_radius(point, convex, rounds, bbox):
    radius = SOFT if convex else 0
    for frame, corners, (outer, counter) in rounds:
        fx0, fy0, fx1, fy1 = frame if frame else bbox
        if not (fx0 <= point[0] <= fx1 and fy0 <= point[1] <= fy1):
            continue
        for name in corners.split():
            cx = fx0 if name[1] == 'l' else fx1
            cy = fy1 if name[0] == 't' else fy0
            if abs(point[0] - cx) <= REACH and abs(point[1] - cy) <= REACH:
                # the corner must also lie inside the frame's quadrant
                inside_x = point[0] <= (fx0 + fx1) / 2 if name[1] == 'l' else point[0] >= (fx0 + fx1) / 2
                inside_y = point[1] >= (fy0 + fy1) / 2 if name[0] == 't' else point[1] <= (fy0 + fy1) / 2
                if inside_x and inside_y:
                    radius = outer if convex else counter
    return radius


def round_corners(contour, rounds, bbox):
    """Replaces each corner by a quadratic arc; returns [(x, y, on_curve)]."""
    n = len(contour)
    out = []
    for i in range(n):
        p, c, q = contour[i - 1], contour[i], contour[(i + 1) % n]
        la = math.dist(p, c)
        lb = math.dist(c, q)
        cross = (c[0] - p[0]) * (q[1] - c[1]) - (c[1] - p[1]) * (q[0] - c[0])
        r = corner_radius(c, cross > 0, rounds, bbox)
        r = min(r, la / 2, lb / 2)
        if r < 3:
            out.append((c[0], c[1], True))
            continue
        a = (round(c[0] + (p[0] - c[0]) * r / la), round(c[1] + (p[1] - c[1]) * r / la))
        b = (round(c[0] + (q[0] - c[0]) * r / lb), round(c[1] + (q[1] - c[1]) * r / lb))
        out += [(a[0], a[1], True), (c[0], c[1], False), (b[0], b[1], True)]
    # drop on-curve points that repeat the previous one (two arcs meeting mid-edge)
    cleaned = []
    for pt in out:
        if cleaned and pt[2] and cleaned[-1][2] and pt[:2] == cleaned[-1][:2]:
            continue
        cleaned.append(pt)
    if len(cleaned) > 1 and cleaned[0][2] and cleaned[-1][2] and cleaned[0][:2] == cleaned[-1][:2]:
        cleaned.pop()
    return cleaned


def draw(glyph, pen):
    """Draws the merged, rounded outline with TrueType winding (filled side on the right)."""
    contours = merge(glyph.shapes)
    if not contours:
        return
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    bbox = (min(xs), min(ys), max(xs), max(ys))
    for contour in contours:
        points = round_corners(contour, glyph.rounds, bbox)[::-1]
        start = next(i for i, pt in enumerate(points) if pt[2])
        points = points[start:] + points[:start]
        pen.moveTo(points[0][:2])
        pending = []
        for x, y, on in points[1:]:
            if on:
                if pending:
                    pen.qCurveTo(*pending, (x, y))
                    pending = []
                else:
                    pen.lineTo((x, y))
            else:
                pending.append((x, y))
        if pending:
            pen.qCurveTo(*pending, points[0][:2])
        pen.closePath()


# --- font assembly ----------------------------------------------------------

# Mac Roman codes of the characters beyond ASCII
EXTRA_CHARACTERS = {'eacute': (0x00E9, 0x8E), 'copyright': (0x00A9, 0xA9), 'degree': (0x00B0, 0xA1),
                    'bullet': (0x2022, 0xA5), '.null': (0x0000, 0x00), 'nonmarkingreturn': (0x000D, 0x0D)}


def build(path):
    designs = {}
    lower = lowercase()
    for table in (caps(), lower, digits(), punctuation(), extras(lower)):
        designs.update(table)
    designs = {UV2AGL[ord(k)] if len(k) == 1 else k: v for k, v in designs.items()}

    order = ['.notdef', '.null', 'nonmarkingreturn']
    unicode_map, mac_map = {}, {}
    for cp in range(32, 127):
        name = UV2AGL[cp]
        order.append(name)
        unicode_map[cp] = name
        mac_map[cp] = name
    for name in ('eacute', 'copyright', 'degree', 'bullet'):
        order.append(name)
    for name, (uni, mac) in EXTRA_CHARACTERS.items():
        unicode_map[uni] = name
        mac_map[mac] = name
    assert len(order) == 102, len(order)

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(unicode_map)
    mac = cmap_format_0(0)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = mac_map
    fb.font['cmap'].tables.append(mac)
    fb.font['cmap'].tables.sort(key=lambda t: (t.platformID, t.platEncID))

    glyphs, metrics = {}, {}
    for name in order:
        design = designs[name]
        pen = TTGlyphPen(None)
        shifted = Glyph(design.width, [[(x + SIDE, y) for x, y in s] for s in design.shapes],
                        [((f[0] + SIDE, f[1], f[2] + SIDE, f[3]) if f else None, c, r) for f, c, r in design.rounds])
        draw(shifted, pen)
        glyph = pen.glyph()
        glyphs[name] = glyph
        if design.width is None:
            advance = 0 if name == '.null' else SPACE_ADVANCE
            metrics[name] = (advance, 0)
        else:
            glyph.recalcBounds(None)
            metrics[name] = (design.width + 2 * SIDE, glyph.xMin)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)

    ascent, descent = 640, -180
    fb.setupHorizontalHeader(ascent=ascent, descent=descent, lineGap=0)
    fb.setupNameTable({'familyName': 'Alex', 'styleName': 'Bold', 'uniqueFontIdentifier': 'Orvalline:Alex Bold:1.0',
                       'fullName': 'Alex Bold', 'psName': 'Alex-Bold', 'version': 'Version 1.000',
                       'copyright': 'Made for the Orvalline demo'})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0, usWinAscent=ascent,
                usWinDescent=-descent, sxHeight=XH, sCapHeight=CAP, usWeightClass=800, fsSelection=0x20,
                achVendID='ORVL', ulUnicodeRange1=0x00000003)
    fb.setupPost(keepGlyphNames=True, isFixedPitch=0)
    fb.setupHead(unitsPerEm=UNITS_PER_EM, created=0x7C259DC0, modified=0x7C259DC0, macStyle=1)  # fixed date: 2010
    fb.font.recalcTimestamp = False
    fb.save(path)


if __name__ == '__main__':
    build(sys.argv[1])

"""mkicons: the sample's small pictures that show a thing (mkart.py calls it).

The HUD's psi card, badges, brain lobes and rank; the say-line heads and
the brain polaroids; the inventory icons (bags and their tags, the
scavenger hunt's finds, the psi challenge's pieces); the journal's check
mark, reels and projector; the menus' mouse pointer; the end credits'
pictures. Each is drawn at its engine size with the helpers of mkart
(supersampled shapes, real alpha).
"""
import math

from PIL import Image, ImageChops, ImageDraw, ImageFilter

A = None  # the mkart module: canvas, down, s, save, font, text_centre


def W(v):
    """A line width on the supersampled canvas (a whole number of pixels)."""
    return max(1, int(round(v * A.SS)))


def pts(seq):
    return [tuple(A.s(p)) for p in seq]


def dark(c, f=0.55):
    return tuple(int(v * f) for v in c[:3]) + (255,)


def light(c, f=0.45):
    return tuple(int(v + (255 - v) * f) for v in c[:3]) + (255,)


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


def glow(img, radius, colour=(255, 255, 220)):
    """A soft halo of the picture's own shape behind it."""
    halo = Image.new("RGBA", img.size, colour + (0,))
    halo.putalpha(img.split()[3].filter(ImageFilter.GaussianBlur(radius)))
    return Image.alpha_composite(halo, img)


# ---------------------------------------------------------------- HUD
def psi_card(size, sparkle):
    """A playing card standing a little tilted, a psi sign on its face."""
    img, d = A.canvas(size, size)
    k = size / 32.0
    card = [(8, 3), (26, 5), (23, 29), (5, 27)]
    d.polygon(pts([(x * k + 1 * k, y * k + 1 * k) for x, y in card]), fill=(20, 20, 60, 120))
    d.polygon(pts([(x * k, y * k) for x, y in card]), fill=(250, 246, 230, 255), outline=(40, 50, 120, 255),
              width=W(max(1, int(k))))
    inner = [(9.5, 5.5), (23.5, 7.2), (21.2, 26.5), (7.2, 24.8)]
    d.polygon(pts([(x * k, y * k) for x, y in inner]), fill=(90, 110, 230, 255))
    # the psi sign: a fork on a stem
    ink = (255, 230, 90, 255)
    w = W(max(1.5, 1.6 * k))
    d.line(pts([(15.5 * k, 10 * k), (14.5 * k, 23 * k)]), fill=ink, width=w)
    d.arc(A.s((10.5 * k, 8 * k, 20 * k, 19 * k)), 0, 180, fill=ink, width=w)
    d.line(pts([(10.6 * k, 13.5 * k), (10.5 * k, 9.5 * k)]), fill=ink, width=w)
    d.line(pts([(19.9 * k, 14.5 * k), (20.3 * k, 10.5 * k)]), fill=ink, width=w)
    out = A.down(img)
    if sparkle:
        out = glow(out, size / 14, (255, 250, 200))
    return out


def ripple():
    """Rings spreading from the card: bright at the rim, clear inside."""
    img, d = A.canvas(64, 64)
    for r, a in ((30, 200), (22, 120), (14, 60)):
        d.ellipse(A.s((32 - r, 32 - r, 32 + r, 32 + r)), outline=(255, 255, 255, a), width=W(3))
    return A.down(img).filter(ImageFilter.GaussianBlur(0.8))


def arrowhead_badge():
    img, d = A.canvas(32, 32)
    d.ellipse(A.s((1, 1, 31, 31)), fill=(150, 40, 40, 255), outline=(70, 20, 20, 255), width=W(2))
    d.ellipse(A.s((4, 4, 28, 28)), outline=(240, 200, 120, 255), width=W(1))
    d.polygon(pts([(16, 5), (24, 20), (18, 19), (16, 27), (14, 19), (8, 20)]), fill=(205, 180, 130, 255),
              outline=(90, 70, 40, 255))
    d.line(pts([(16, 8), (16, 19)]), fill=(120, 95, 60, 255), width=W(1))
    return A.down(img)


def star(cx, cy, r, inner=0.45, n=5, turn=-90):
    out = []
    for k in range(2 * n):
        a = math.radians(turn + k * 180.0 / n)
        rr = r if k % 2 == 0 else r * inner
        out.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    return out


def rank():
    """The rank emblem: a gold star on a ribbon rosette."""
    img, d = A.canvas(64, 64)
    d.polygon(pts([(18, 36), (10, 62), (20, 56), (26, 63), (30, 40)]), fill=(180, 40, 50, 255))
    d.polygon(pts([(46, 36), (54, 62), (44, 56), (38, 63), (34, 40)]), fill=(180, 40, 50, 255))
    d.ellipse(A.s((6, 4, 58, 56)), fill=(60, 90, 170, 255), outline=(30, 40, 90, 255), width=W(3))
    d.polygon(pts(star(32, 31, 22)), fill=(250, 200, 40, 255), outline=(140, 90, 10, 255))
    d.polygon(pts(star(32, 31, 11)), fill=(255, 235, 140, 255))
    return A.down(img)


def rank_up():
    """A gold star with an arrow rising through it."""
    img, d = A.canvas(32, 32)
    d.polygon(pts(star(16, 18, 14)), fill=(245, 190, 30, 255), outline=(130, 80, 10, 255))
    d.polygon(pts([(16, 2), (23, 11), (19, 11), (19, 22), (13, 22), (13, 11), (9, 11)]), fill=(255, 255, 255, 255),
              outline=(60, 120, 40, 255))
    return A.down(img)


def brain_shape(d, box, fill):
    """A brain seen from the side: a lumpy oval with folds."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    for cx, cy, r in ((0.3, 0.42, 0.3), (0.55, 0.35, 0.32), (0.72, 0.5, 0.27), (0.4, 0.62, 0.28), (0.62, 0.66, 0.24)):
        d.ellipse(A.s((x0 + (cx - r) * w, y0 + (cy - r) * h, x0 + (cx + r) * w, y0 + (cy + r) * h)), fill=fill)
    return [(x0 + 0.35 * w, y0 + 0.25 * h, x0 + 0.5 * w, y0 + 0.55 * h), (x0 + 0.55 * w, y0 + 0.45 * h,
                                                                          x0 + 0.75 * w, y0 + 0.7 * h)]


def brain_lobe(fill_level):
    """A pink brain lobe filled up to a quarter times its number (of four)."""
    img, d = A.canvas(32, 32)
    # the empty part: the brain's shape, dim and see-through
    folds = brain_shape(d, (2, 4, 30, 29), (120, 60, 80, 110))
    full = Image.new("RGBA", img.size, (0, 0, 0, 0))
    fd = ImageDraw.Draw(full)
    brain_shape(fd, (2, 4, 30, 29), (250, 150, 180, 255))
    for f in folds:
        fd.arc(A.s(f), 200, 340, fill=(200, 80, 120, 255), width=W(2))
    mask = Image.new("L", img.size, 0)
    top = 29 - 25 * fill_level / 4.0
    ImageDraw.Draw(mask).rectangle((0, A.s(top), img.width, img.height), fill=255)
    img.paste(full, (0, 0), ImageChops.multiply(full.split()[3], mask))
    return A.down(img)


def brain_border(k):
    """The lobe's outline: one to four segments of a green rim, for the
    capacity the lobe holds (a quarter each)."""
    img, d = A.canvas(32, 32)
    d.ellipse(A.s((2, 3, 30, 30)), outline=(20, 60, 30, 120), width=W(4))
    for seg in range(k + 1):
        start = -90 + seg * 90
        d.arc(A.s((2, 3, 30, 30)), start + 4, start + 86, fill=(60, 190, 90, 255), width=W(3))
    return A.down(img)


def brain_halo():
    """A soft white ring that the health bar grows and fades."""
    img = Image.new("L", (64, 64), 0)
    d = ImageDraw.Draw(img)
    d.ellipse((8, 8, 56, 56), outline=255, width=7)
    img = img.filter(ImageFilter.GaussianBlur(3))
    out = Image.new("RGBA", (64, 64), (255, 255, 255, 0))
    out.putalpha(img)
    return out


# ---------------------------------------------------------------- heads
KIDS = ["abbie", "benny", "chloe", "dante", "elsie", "felix", "greta", "hugo", "iris", "jonas", "kira", "leo", "mira",
        "nico", "olive", "pablo", "quinn", "rosa", "sami"]
SKINS = [(245, 205, 170), (225, 175, 135), (190, 135, 95), (140, 95, 65), (250, 215, 190), (205, 150, 110)]
HAIRS = [(60, 40, 25), (200, 150, 60), (30, 25, 25), (150, 70, 30), (240, 210, 120), (110, 70, 40), (90, 60, 140)]
HATS = [None, (200, 60, 60), None, (60, 110, 190), None, (70, 140, 70), None]


def kid_look(i):
    """Skin, hair, hair style (0 short, 1 long, 2 bunches, 3 curls), hat
    colour and glasses of the i-th kid: every kid differs from the next."""
    return (SKINS[i % len(SKINS)], HAIRS[(i * 3) % len(HAIRS)], (i * 5 + i // 4) % 4, HATS[i % len(HATS)],
            i % 5 == 2)


def head(d, cx, cy, r, look, mask=None):
    skin, hair, style, hat, glasses = look
    line = (50, 35, 25, 255)
    if style == 1:  # long hair behind the face
        d.rounded_rectangle(A.s((cx - r * 1.05, cy - r * 0.9, cx + r * 1.05, cy + r * 1.0)), radius=A.s(r * 0.5),
                            fill=rgba(hair))
    if style == 2:  # bunches at the sides
        for sx in (-1, 1):
            d.ellipse(A.s((cx + sx * r * 1.05 - r * 0.35, cy - r * 0.1, cx + sx * r * 1.05 + r * 0.35,
                           cy + r * 0.6)), fill=rgba(hair))
    d.ellipse(A.s((cx - r, cy - r, cx + r, cy + r)), fill=rgba(skin), outline=line, width=W(max(1, r / 10)))
    # hair on top
    if style == 3:
        for k in range(5):
            x = cx - r * 0.8 + k * r * 0.4
            d.ellipse(A.s((x - r * 0.3, cy - r * 1.1, x + r * 0.3, cy - r * 0.5)), fill=rgba(hair))
    else:
        d.chord(A.s((cx - r, cy - r * 1.05, cx + r, cy + r * 0.5)), 180, 360, fill=rgba(hair))
    if hat:
        d.chord(A.s((cx - r * 0.95, cy - r * 1.25, cx + r * 0.95, cy + r * 0.2)), 180, 360, fill=rgba(hat))
        d.rectangle(A.s((cx - r * 1.1, cy - r * 0.55, cx + r * 0.4, cy - r * 0.4)), fill=rgba(hat))
    if mask:  # a ninja's mask over all but the eyes
        d.chord(A.s((cx - r, cy - r, cx + r, cy + r)), 180, 360, fill=rgba(mask))
        d.chord(A.s((cx - r, cy - r * 0.9, cx + r, cy + r)), 20, 160, fill=rgba(mask))
        d.rectangle(A.s((cx - r * 0.9, cy - r * 0.2, cx + r * 0.9, cy + r * 0.05)), fill=rgba(skin))
    ey = cy + r * (-0.05 if mask else 0.1)
    for sx in (-1, 1):
        ex = cx + sx * r * 0.38
        d.ellipse(A.s((ex - r * 0.13, ey - r * 0.13, ex + r * 0.13, ey + r * 0.13)), fill=(30, 30, 40, 255))
        if glasses:
            d.ellipse(A.s((ex - r * 0.3, ey - r * 0.28, ex + r * 0.3, ey + r * 0.28)), outline=(40, 40, 50, 255),
                      width=W(max(1, r / 12)))
    if not mask:
        d.arc(A.s((cx - r * 0.4, cy + r * 0.2, cx + r * 0.4, cy + r * 0.7)), 20, 160, fill=(150, 50, 50, 255),
              width=W(max(1, r / 10)))


def sayline_head(look, mask=None, badge=False):
    img, d = A.canvas(32, 32)
    head(d, 16, 17, 13, look, mask)
    if badge:
        d.ellipse(A.s((19, 19, 31, 31)), fill=(250, 200, 40, 255), outline=(120, 80, 10, 255), width=W(1))
        d.polygon(pts(star(25, 25, 5)), fill=(255, 255, 255, 255))
    return A.down(img)


def polaroid(look):
    """An instant photo: a cream frame, wider at the bottom, the kid's head
    over a pink brain in the picture."""
    img, d = A.canvas(32, 32)
    d.rectangle(A.s((3, 1, 29, 31)), fill=(245, 242, 228, 255), outline=(140, 130, 110, 255), width=W(1))
    d.rectangle(A.s((5, 3, 27, 24)), fill=(70, 90, 120, 255))
    brain_shape(d, (7, 14, 25, 24), (250, 150, 180, 255))
    head(d, 16, 11, 6.5, look)
    return A.down(img)


# ---------------------------------------------------------------- inventory
def tag(emblem):
    """A 16-pixel luggage tag on its string, with its bag's emblem."""
    img, d = A.canvas(16, 16)
    d.line(pts([(3, 1), (6, 5)]), fill=(120, 90, 60, 255), width=W(1))
    d.polygon(pts([(5, 4), (15, 4), (15, 15), (5, 15), (2, 9.5)]), fill=(235, 225, 150, 255), outline=(130, 110, 50, 255))
    d.ellipse(A.s((4.2, 8.5, 6.2, 10.5)), fill=(130, 110, 50, 255))
    emblem(d, (8, 6, 14, 13))
    return A.down(img)


def bag_picture(kind, size):
    """A piece of baggage: duffle bag, hat box, purse, steamer trunk or
    suitcase, each in its own shape and colour."""
    img, d = A.canvas(size, size)
    draw_bag(d, kind, (1, 1, size - 1, size - 1))
    return A.down(img)


def draw_bag(d, kind, box):
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0

    def X(f):
        return x0 + f * w

    def Y(f):
        return y0 + f * h
    lw = W(max(1, w / 16))
    if kind == "Dufflebag":
        c = (70, 110, 160)
        d.rounded_rectangle(A.s((X(0.05), Y(0.35), X(0.95), Y(0.9))), radius=A.s(h * 0.25), fill=rgba(c),
                            outline=dark(c), width=lw)
        d.arc(A.s((X(0.3), Y(0.12), X(0.7), Y(0.6))), 180, 360, fill=dark(c), width=lw)
        d.line(A.s((X(0.1), Y(0.55), X(0.9), Y(0.55))), fill=light(c), width=lw)
    elif kind == "Hatbox":
        c = (200, 90, 140)
        d.rectangle(A.s((X(0.12), Y(0.4), X(0.88), Y(0.88))), fill=rgba(c), outline=dark(c), width=lw)
        d.ellipse(A.s((X(0.12), Y(0.78), X(0.88), Y(0.98))), fill=rgba(c), outline=dark(c), width=lw)
        d.ellipse(A.s((X(0.08), Y(0.28), X(0.92), Y(0.52))), fill=light(c), outline=dark(c), width=lw)
        d.line(A.s((X(0.5), Y(0.4), X(0.5), Y(0.95))), fill=(250, 230, 120, 255), width=lw)
    elif kind == "Purse":
        c = (160, 50, 60)
        d.chord(A.s((X(0.1), Y(0.3), X(0.9), Y(1.3))), 180, 360, fill=rgba(c), outline=dark(c), width=lw)
        d.rectangle(A.s((X(0.1), Y(0.78), X(0.9), Y(0.8))), fill=rgba(c))
        d.arc(A.s((X(0.28), Y(0.1), X(0.72), Y(0.6))), 180, 360, fill=(220, 190, 80, 255), width=lw)
        d.ellipse(A.s((X(0.44), Y(0.34), X(0.56), Y(0.46))), fill=(240, 210, 90, 255))
    elif kind == "Steamertrunk":
        c = (130, 80, 40)
        d.rectangle(A.s((X(0.06), Y(0.3), X(0.94), Y(0.92))), fill=rgba(c), outline=dark(c), width=lw)
        d.chord(A.s((X(0.06), Y(0.14), X(0.94), Y(0.46))), 180, 360, fill=light(c, 0.2), outline=dark(c), width=lw)
        for f in (0.25, 0.75):
            d.line(A.s((X(f), Y(0.2), X(f), Y(0.92))), fill=(200, 170, 90, 255), width=lw)
        d.rectangle(A.s((X(0.44), Y(0.4), X(0.56), Y(0.55))), fill=(230, 200, 90, 255))
    else:  # suitcase
        c = (90, 130, 80)
        d.rounded_rectangle(A.s((X(0.08), Y(0.32), X(0.92), Y(0.9))), radius=A.s(w * 0.08), fill=rgba(c),
                            outline=dark(c), width=lw)
        d.rounded_rectangle(A.s((X(0.36), Y(0.14), X(0.64), Y(0.34))), radius=A.s(w * 0.05), outline=dark(c),
                            width=lw)
        d.line(A.s((X(0.08), Y(0.6), X(0.92), Y(0.6))), fill=dark(c), width=lw)
        for f in (0.25, 0.75):
            d.rectangle(A.s((X(f - 0.04), Y(0.55), X(f + 0.04), Y(0.65))), fill=(220, 200, 120, 255))


def jar(d, box, content):
    x0, y0, x1, y1 = box
    d.rounded_rectangle(A.s((x0, y0 + 4, x1, y1)), radius=A.s(5), fill=(190, 220, 235, 160),
                        outline=(90, 120, 140, 255), width=W(1))
    d.rectangle(A.s((x0 + 2, y0, x1 - 2, y0 + 5)), fill=(120, 120, 130, 255), outline=(60, 60, 70, 255))
    content(d)
    d.line(A.s((x0 + 3, y0 + 8, x0 + 3, y1 - 4)), fill=(255, 255, 255, 200), width=W(1.5))


def brain_jar():
    img, d = A.canvas(32, 32)
    jar(d, (6, 2, 26, 30), lambda dd: brain_shape(dd, (8, 12, 24, 27), (250, 150, 180, 255)))
    return A.down(img)


def figment():
    """A figment: a bright green squiggle drawn in the air, with a glint."""
    img, d = A.canvas(32, 32)
    p = [(4 + k * 0.6, 16 + math.sin(k * 0.35) * 8 - k * 0.1) for k in range(41)]
    d.line(pts(p), fill=(60, 200, 90, 255), width=W(4), joint="curve")
    d.line(pts(p), fill=(190, 255, 190, 255), width=W(1.5), joint="curve")
    d.polygon(pts(star(25, 8, 5, 0.35, 4, 0)), fill=(255, 255, 200, 255))
    return glow(A.down(img), 1.5, (200, 255, 200))


def notebook():
    """The journal: a leather notebook with a clasp and a ribbon."""
    img, d = A.canvas(32, 32)
    d.rounded_rectangle(A.s((5, 3, 27, 29)), radius=A.s(3), fill=(240, 230, 200, 255))
    d.rounded_rectangle(A.s((4, 2, 25, 28)), radius=A.s(3), fill=(150, 90, 40, 255), outline=(80, 45, 20, 255),
                        width=W(1.5))
    d.rectangle(A.s((4, 2, 8, 28)), fill=(110, 65, 30, 255))
    d.rectangle(A.s((20, 13, 27, 17)), fill=(220, 190, 90, 255), outline=(120, 90, 30, 255))
    d.line(A.s((16, 28, 16, 31)), fill=(190, 40, 40, 255), width=W(2))
    return A.down(img)


def lantern():
    """The powers' room's lantern: a body of teal glass with a warm light
    inside, in a dark frame, a handle of planks on top."""
    img, d = A.canvas(32, 32)
    d.rectangle(A.s((13, 2, 19, 8)), fill=(150, 100, 50, 255), outline=(90, 55, 25, 255), width=W(1))
    d.rectangle(A.s((8, 8, 24, 30)), fill=(30, 190, 180, 255), outline=(20, 70, 70, 255), width=W(1.5))
    d.ellipse(A.s((12, 13, 20, 25)), fill=(255, 220, 120, 255))
    d.ellipse(A.s((14, 16, 18, 22)), fill=(255, 250, 210, 255))
    for y in (8, 30):
        d.line(A.s((7, y, 25, y)), fill=(20, 70, 70, 255), width=W(2))
    d.line(A.s((10, 11, 10, 27)), fill=(150, 250, 240, 255), width=W(1))
    return A.down(img)


def cobweb():
    img, d = A.canvas(32, 32)
    ink = (235, 235, 240, 255)
    cx, cy = 3, 3
    for k in range(6):
        a = math.radians(k * 18)
        d.line(A.s((cx, cy, cx + math.cos(a) * 30, cy + math.sin(a) * 30)), fill=ink, width=W(1))
    for r in (8, 14, 20, 26):
        ring = [(cx + math.cos(math.radians(k * 18)) * r * (0.9 if k % 2 else 1),
                 cy + math.sin(math.radians(k * 18)) * r * (0.9 if k % 2 else 1)) for k in range(6)]
        d.line(pts(ring), fill=ink, width=W(1))
    d.line(A.s((22, 16, 22, 24)), fill=ink, width=W(1))
    d.ellipse(A.s((19, 23, 25, 29)), fill=(40, 30, 30, 255))
    return A.down(img).filter(ImageFilter.GaussianBlur(0.3))


def patch(inner, rim):
    """An embroidered merit patch: a round badge with a stitched rim."""
    img, d = A.canvas(32, 32)
    d.ellipse(A.s((1, 1, 31, 31)), fill=rgba(rim), outline=dark(rim), width=W(1))
    d.ellipse(A.s((4, 4, 28, 28)), fill=(245, 235, 205, 255))
    for k in range(24):
        a = math.radians(k * 15)
        d.ellipse(A.s((16 + math.cos(a) * 13.5 - 0.6, 16 + math.sin(a) * 13.5 - 0.6, 16 + math.cos(a) * 13.5 + 0.6,
                       16 + math.sin(a) * 13.5 + 0.6)), fill=(255, 255, 255, 255))
    inner(d)
    return A.down(img)


def magnet(d):
    d.arc(A.s((9, 7, 23, 23)), 180, 360, fill=(200, 40, 40, 255), width=W(4))
    d.line(A.s((11, 15, 11, 23)), fill=(200, 40, 40, 255), width=W(4))
    d.line(A.s((21, 15, 21, 23)), fill=(200, 40, 40, 255), width=W(4))
    d.rectangle(A.s((9, 21, 13, 25)), fill=(200, 200, 210, 255))
    d.rectangle(A.s((19, 21, 23, 25)), fill=(200, 200, 210, 255))


def oar(d):
    d.line(A.s((9, 23, 21, 9)), fill=(140, 90, 40, 255), width=W(2.5))
    d.ellipse(A.s((18, 5, 26, 14)), fill=(170, 110, 50, 255))
    d.line(A.s((7, 17, 25, 17)), fill=(40, 90, 170, 255), width=W(1.5))
    d.arc(A.s((7, 17, 16, 24)), 0, 180, fill=(40, 90, 170, 255), width=W(1.5))
    d.arc(A.s((16, 17, 25, 24)), 0, 180, fill=(40, 90, 170, 255), width=W(1.5))


def patch_brain(d):
    brain_shape(d, (8, 9, 24, 23), (250, 150, 180, 255))
    d.arc(A.s((12, 11, 18, 18)), 200, 340, fill=(200, 80, 120, 255), width=W(1))


def challenge_card():
    img, d = A.canvas(32, 32)
    d.rounded_rectangle(A.s((7, 3, 25, 29)), radius=A.s(3), fill=(60, 70, 160, 255), outline=(20, 25, 70, 255),
                        width=W(1.5))
    d.rounded_rectangle(A.s((10, 6, 22, 26)), radius=A.s(2), outline=(255, 220, 80, 255), width=W(1))
    d.polygon(pts(star(16, 16, 6, 0.4)), fill=(255, 220, 80, 255))
    return A.down(img)


def challenge_core():
    """The challenge's core: a cut gem glowing violet."""
    img, d = A.canvas(32, 32)
    gem = [(16, 4), (26, 12), (16, 28), (6, 12)]
    d.polygon(pts(gem), fill=(170, 90, 230, 255), outline=(70, 30, 110, 255))
    d.polygon(pts([(16, 4), (21, 12), (16, 28), (11, 12)]), fill=(210, 150, 255, 255))
    d.line(pts([(6, 12), (26, 12)]), fill=(90, 40, 140, 255), width=W(1))
    return glow(A.down(img), 2, (220, 180, 255))


def challenge_marker():
    """A marker flag on a pole."""
    img, d = A.canvas(32, 32)
    d.ellipse(A.s((6, 25, 20, 30)), fill=(60, 60, 60, 120))
    d.line(A.s((12, 3, 12, 28)), fill=(90, 70, 50, 255), width=W(2))
    d.polygon(pts([(13, 4), (28, 9), (13, 15)]), fill=(230, 70, 60, 255), outline=(120, 30, 30, 255))
    d.polygon(pts(star(18, 9.5, 2.8, 0.45)), fill=(255, 230, 120, 255))
    return A.down(img)


# the scavenger hunt's finds, each drawn on a 32-pixel canvas
def scav(name):
    img, d = A.canvas(32, 32)
    SCAV[name](d)
    return A.down(img)


def s_acorn(d):
    d.ellipse(A.s((9, 11, 23, 29)), fill=(190, 130, 60, 255), outline=(100, 60, 20, 255), width=W(1))
    d.chord(A.s((7, 7, 25, 21)), 180, 360, fill=(120, 80, 40, 255))
    d.rectangle(A.s((7, 13, 25, 15)), fill=(120, 80, 40, 255))
    d.line(A.s((16, 7, 18, 2)), fill=(90, 60, 30, 255), width=W(2))


def s_bone(d):
    d.line(A.s((8, 24, 24, 8)), fill=(240, 235, 215, 255), width=W(6))
    for x, y in ((6, 22), (10, 26), (22, 6), (26, 10)):
        d.ellipse(A.s((x - 3.5, y - 3.5, x + 3.5, y + 3.5)), fill=(240, 235, 215, 255), outline=(150, 140, 110, 255))


def s_helmet(d):
    d.ellipse(A.s((4, 4, 28, 28)), fill=(200, 150, 60, 255), outline=(110, 80, 30, 255), width=W(1.5))
    d.ellipse(A.s((10, 10, 22, 22)), fill=(120, 180, 210, 255), outline=(80, 60, 30, 255), width=W(2))
    for x, y in ((16, 6), (6, 16), (26, 16)):
        d.ellipse(A.s((x - 1.5, y - 1.5, x + 1.5, y + 1.5)), fill=(240, 220, 150, 255))
    d.rectangle(A.s((8, 26, 24, 30)), fill=(160, 120, 50, 255))


def s_claw(d):
    for k, x in enumerate((9, 16, 23)):
        d.line(A.s((x, 6, x + (k - 1) * 2, 18)), fill=(200, 170, 60, 255), width=W(3))
        d.polygon(pts([(x + (k - 1) * 2 - 2, 18), (x + (k - 1) * 2 + 2, 18), (x + (k - 1) * 3, 27)]),
                  fill=(40, 35, 30, 255))
    d.ellipse(A.s((7, 2, 25, 10)), fill=(210, 180, 70, 255))


def s_egg(d):
    d.ellipse(A.s((8, 4, 24, 29)), fill=(245, 240, 220, 255), outline=(150, 140, 110, 255), width=W(1))
    for x, y in ((12, 12), (18, 18), (14, 22), (19, 9)):
        d.ellipse(A.s((x - 1.5, y - 1.5, x + 1.5, y + 1.5)), fill=(150, 120, 80, 255))


def s_fossil(d):
    d.ellipse(A.s((3, 3, 29, 29)), fill=(170, 160, 140, 255), outline=(100, 90, 80, 255), width=W(1))
    p = [(16 + math.cos(a / 4.0) * a * 0.45, 16 + math.sin(a / 4.0) * a * 0.45) for a in range(0, 26)]
    d.line(pts(p), fill=(80, 70, 60, 255), width=W(1.5))


def s_eye(d):
    d.ellipse(A.s((4, 4, 28, 28)), fill=(250, 250, 250, 255), outline=(170, 170, 180, 255), width=W(1))
    d.ellipse(A.s((11, 9, 23, 21)), fill=(60, 130, 200, 255))
    d.ellipse(A.s((14, 12, 20, 18)), fill=(10, 10, 20, 255))
    d.line(A.s((6, 20, 10, 24)), fill=(210, 60, 60, 255), width=W(1))
    d.ellipse(A.s((15, 12, 17, 14)), fill=(255, 255, 255, 255))


def s_coin(d):
    d.ellipse(A.s((3, 3, 29, 29)), fill=(245, 195, 40, 255), outline=(140, 100, 10, 255), width=W(1.5))
    d.ellipse(A.s((7, 7, 25, 25)), outline=(190, 140, 20, 255), width=W(1))
    d.line(A.s((16, 9, 16, 23)), fill=(170, 120, 20, 255), width=W(2))
    d.line(A.s((11, 16, 21, 16)), fill=(170, 120, 20, 255), width=W(2))


def s_idol(d):
    d.rounded_rectangle(A.s((9, 3, 23, 29)), radius=A.s(5), fill=(90, 150, 80, 255), outline=(40, 70, 40, 255),
                        width=W(1))
    for x in (13, 19):
        d.rectangle(A.s((x - 2, 10, x + 2, 13)), fill=(240, 200, 60, 255))
    d.rectangle(A.s((12, 18, 20, 21)), fill=(40, 70, 40, 255))
    d.rectangle(A.s((7, 26, 25, 30)), fill=(110, 90, 60, 255))


def s_skull(d):
    d.ellipse(A.s((6, 3, 26, 23)), fill=(235, 225, 200, 255), outline=(130, 120, 100, 255), width=W(1))
    d.rectangle(A.s((10, 19, 22, 27)), fill=(235, 225, 200, 255), outline=(130, 120, 100, 255))
    for x in (12, 20):
        d.ellipse(A.s((x - 3, 10, x + 3, 16)), fill=(40, 30, 30, 255))
    d.polygon(pts([(16, 17), (14, 20), (18, 20)]), fill=(40, 30, 30, 255))
    for x in (13, 16, 19):
        d.line(A.s((x, 23, x, 27)), fill=(130, 120, 100, 255), width=W(1))


def s_pipe(d):
    d.line(A.s((4, 10, 18, 18)), fill=(60, 40, 30, 255), width=W(3))
    d.rounded_rectangle(A.s((16, 12, 27, 27)), radius=A.s(4), fill=(140, 80, 40, 255), outline=(70, 40, 20, 255),
                        width=W(1))
    d.ellipse(A.s((17, 11, 26, 15)), fill=(50, 30, 20, 255))
    d.ellipse(A.s((19, 3, 24, 8)), fill=(220, 220, 220, 160))


def s_scope(d):
    d.line(A.s((4, 25, 28, 7)), fill=(190, 140, 50, 255), width=W(7))
    d.line(A.s((4, 25, 16, 16)), fill=(120, 80, 40, 255), width=W(5))
    for x, y in ((16, 16), (22, 11.5)):
        d.line(A.s((x - 2, y - 3, x + 2, y + 3)), fill=(100, 70, 20, 255), width=W(1.5))
    d.ellipse(A.s((25, 4, 30, 10)), fill=(150, 200, 230, 255))


def s_sandwich(d):
    d.polygon(pts([(3, 24), (29, 24), (16, 6)]), fill=(230, 190, 120, 255), outline=(150, 110, 60, 255))
    d.line(A.s((5, 20, 27, 20)), fill=(90, 170, 60, 255), width=W(2))
    d.line(A.s((7, 17, 25, 17)), fill=(220, 90, 80, 255), width=W(2))
    d.rectangle(A.s((3, 24, 29, 28)), fill=(210, 160, 90, 255), outline=(150, 110, 60, 255))


def s_doll(d):
    d.ellipse(A.s((10, 2, 22, 13)), fill=(170, 140, 90, 255), outline=(90, 70, 40, 255), width=W(1))
    d.rectangle(A.s((12, 12, 20, 24)), fill=(170, 140, 90, 255), outline=(90, 70, 40, 255))
    d.line(A.s((6, 15, 26, 15)), fill=(170, 140, 90, 255), width=W(3))
    d.line(A.s((13, 24, 11, 30)), fill=(170, 140, 90, 255), width=W(3))
    d.line(A.s((19, 24, 21, 30)), fill=(170, 140, 90, 255), width=W(3))
    for x in (14, 18):
        d.line(A.s((x - 1, 6, x + 1, 8)), fill=(30, 30, 30, 255), width=W(1))
        d.line(A.s((x + 1, 6, x - 1, 8)), fill=(30, 30, 30, 255), width=W(1))
    d.line(A.s((22, 10, 14, 19)), fill=(200, 200, 210, 255), width=W(1))
    d.ellipse(A.s((21, 8, 24, 11)), fill=(220, 40, 40, 255))


def s_comic(d):
    d.rectangle(A.s((6, 3, 26, 29)), fill=(250, 220, 60, 255), outline=(60, 60, 60, 255), width=W(1))
    d.rectangle(A.s((6, 3, 26, 10)), fill=(210, 50, 50, 255))
    d.text(A.s((16, 6.5)), "V!", font=A.font("DejaVuSans-Bold.ttf", A.s(6)), fill=(255, 255, 255, 255), anchor="mm")
    d.polygon(pts(star(16, 19, 7, 0.5, 7)), fill=(255, 255, 255, 255), outline=(60, 60, 60, 255))


def s_watch(d):
    d.rectangle(A.s((12, 1, 20, 31)), fill=(120, 80, 50, 255))
    d.ellipse(A.s((5, 5, 27, 27)), fill=(220, 220, 225, 255), outline=(120, 120, 130, 255), width=W(2))
    d.ellipse(A.s((8, 8, 24, 24)), fill=(252, 250, 240, 255))
    d.line(A.s((16, 16, 16, 10)), fill=(30, 30, 30, 255), width=W(1.5))
    d.line(A.s((16, 16, 20, 18)), fill=(30, 30, 30, 255), width=W(1.5))


SCAV = {"Acorn": s_acorn, "DinoBone": s_bone, "DiversHelmet": s_helmet, "EagleClaw": s_claw, "Egg": s_egg,
        "Fossil": s_fossil, "GlassEye": s_eye, "GoldDoubloon": s_coin, "Idol": s_idol, "OldSkull": s_skull,
        "Pipe": s_pipe, "PirateScope": s_scope, "Sandwich": s_sandwich, "VoodooDoll": s_doll,
        "VorpelComic": s_comic, "Watch": s_watch}


# ---------------------------------------------------------------- journal
def check_mark():
    img, d = A.canvas(16, 16)
    d.line(A.s((2, 8, 6, 13)), fill=(0, 110, 50, 255), width=W(3))
    d.line(A.s((6, 13, 14, 2)), fill=(0, 110, 50, 255), width=W(3))
    return A.down(img)


def cursor():
    """The menus' mouse pointer: a white arrow with a dark edge whose tip is
    the pointer's point (the menus draw it 8 left and 4 up of the point)."""
    img, d = A.canvas(32, 32)
    arrow = pts(((8, 4), (8, 24), (13, 19.5), (16.5, 27), (19.5, 25.5), (16, 18.5), (22, 18.5)))
    d.polygon(arrow, fill=(255, 255, 255, 255), outline=(20, 30, 25, 255))
    d.line(arrow + [arrow[0]], fill=(20, 30, 25, 255), width=W(1.5), joint="curve")
    return A.down(img)


def select_box():
    """The figment viewer's selection: four bright corners round a clear
    middle."""
    img, d = A.canvas(32, 32)
    d.rounded_rectangle(A.s((2, 2, 30, 30)), radius=A.s(4), outline=(255, 255, 255, 110), width=W(1))
    for x, y, sx, sy in ((2, 2, 1, 1), (30, 2, -1, 1), (2, 30, 1, -1), (30, 30, -1, -1)):
        d.line(A.s((x, y + sy * 9, x, y, x + sx * 9, y)), fill=(255, 255, 255, 240), width=W(2.5))
    return A.down(img)


def reel(d, box, colour, holes=5):
    x0, y0, x1, y1 = box
    cx, cy, r = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2
    d.ellipse(A.s((x0, y0, x1, y1)), fill=rgba(colour), outline=dark(colour), width=W(max(1, r / 8)))
    for k in range(holes):
        a = math.radians(k * 360.0 / holes - 90)
        hx, hy, hr = cx + math.cos(a) * r * 0.58, cy + math.sin(a) * r * 0.58, r * 0.2
        d.ellipse(A.s((hx - hr, hy - hr, hx + hr, hy + hr)), fill=(40, 40, 50, 255))
    d.ellipse(A.s((cx - r * 0.15, cy - r * 0.15, cx + r * 0.15, cy + r * 0.15)), fill=(250, 250, 250, 255))


def reel_icon(colour, holes):
    img, d = A.canvas(32, 32)
    reel(d, (2, 2, 30, 30), colour, holes)
    return A.down(img)


def projector():
    """A film projector: a box with two reels on top and a lens."""
    img, d = A.canvas(32, 32)
    reel(d, (2, 2, 14, 14), (150, 150, 160), 3)
    reel(d, (14, 0, 28, 14), (150, 150, 160), 3)
    d.rounded_rectangle(A.s((3, 14, 25, 27)), radius=A.s(2), fill=(70, 80, 100, 255), outline=(30, 35, 45, 255),
                        width=W(1))
    d.rectangle(A.s((25, 17, 30, 24)), fill=(40, 45, 55, 255))
    d.ellipse(A.s((27, 17.5, 31, 23.5)), fill=(190, 230, 250, 255))
    d.rectangle(A.s((7, 27, 10, 31)), fill=(40, 40, 45, 255))
    d.rectangle(A.s((18, 27, 21, 31)), fill=(40, 40, 45, 255))
    return A.down(img)


def infinity():
    img, d = A.canvas(32, 16)
    p = []
    for k in range(81):
        t = 2 * math.pi * k / 80
        den = 1 + math.sin(t) ** 2
        p.append((16 + 13 * math.cos(t) / den, 8 + 13 * math.sin(t) * math.cos(t) / den))
    d.line(pts(p), fill=(255, 255, 255, 255), width=W(2.5), joint="curve")
    return A.down(img)


def button_a():
    img, d = A.canvas(32, 32)
    d.ellipse(A.s((2, 2, 30, 30)), fill=(60, 170, 70, 255), outline=(25, 80, 30, 255), width=W(2))
    d.ellipse(A.s((6, 4, 22, 14)), fill=(140, 220, 140, 120))
    A.text_centre(d, (A.s(16), A.s(17)), "A", A.font("DejaVuSans-Bold.ttf", A.s(18)), (255, 255, 255, 255))
    return A.down(img)


def not_available():
    """A merit badge not yet earned: a grey badge with a question mark."""
    img, d = A.canvas(32, 32)
    d.ellipse(A.s((2, 2, 30, 30)), fill=(110, 110, 110, 255), outline=(50, 50, 50, 255), width=W(2))
    d.ellipse(A.s((5, 5, 27, 27)), outline=(160, 160, 160, 255), width=W(1))
    A.text_centre(d, (A.s(16), A.s(16)), "?", A.font("DejaVuSans-Bold.ttf", A.s(18)), (210, 210, 210, 255))
    return A.down(img)


def burst():
    """The clairvoyance mark's burst: pale rays round a soft centre."""
    img, d = A.canvas(64, 64)
    for k in range(12):
        a = math.radians(k * 30)
        r = 30 if k % 2 == 0 else 20
        d.polygon(pts([(32 + math.cos(a - 0.12) * 8, 32 + math.sin(a - 0.12) * 8),
                       (32 + math.cos(a) * r, 32 + math.sin(a) * r),
                       (32 + math.cos(a + 0.12) * 8, 32 + math.sin(a + 0.12) * 8)]), fill=(255, 240, 180, 200))
    d.ellipse(A.s((22, 22, 42, 42)), fill=(255, 250, 220, 230))
    return A.down(img).filter(ImageFilter.GaussianBlur(0.7))


# ---------------------------------------------------------------- end credits
def postcard(sky, ground, scene, caption):
    """A 64-pixel end-credits picture: a scene under its sky, in a white
    frame, with the area's two letters."""
    img, d = A.canvas(64, 64)
    d.rectangle(A.s((0, 0, 64, 64)), fill=(250, 248, 240, 255))
    top, bottom = sky
    for y in range(3, 44):
        f = (y - 3) / 40.0
        c = tuple(int(top[i] + (bottom[i] - top[i]) * f) for i in range(3))
        d.rectangle(A.s((3, y, 61, y + 1)), fill=c + (255,))
    d.rectangle(A.s((3, 36, 61, 52)), fill=rgba(ground))
    scene(d)
    d.rectangle(A.s((3, 3, 61, 52)), outline=(60, 60, 60, 255), width=W(1))
    A.text_centre(d, (A.s(32), A.s(58)), caption, A.font("DejaVuSans-Bold.ttf", A.s(9)), (40, 40, 50, 255))
    return A.down(img)


def sc_camp(d):  # tents and pines by a lake
    d.rectangle(A.s((3, 44, 61, 52)), fill=(70, 120, 190, 255))
    for x in (10, 50):
        d.polygon(pts([(x, 14), (x - 7, 38), (x + 7, 38)]), fill=(30, 100, 50, 255))
    d.polygon(pts([(24, 24), (14, 40), (34, 40)]), fill=(220, 120, 50, 255), outline=(120, 60, 20, 255))
    d.polygon(pts([(40, 28), (33, 40), (47, 40)]), fill=(230, 200, 90, 255), outline=(120, 100, 30, 255))


def sc_asylum(d):  # a tall dark house on a hill, lightning
    d.polygon(pts([(18, 40), (22, 12), (32, 6), (42, 12), (46, 40)]), fill=(60, 55, 70, 255))
    for x, y in ((27, 16), (35, 16), (27, 26), (35, 26)):
        d.rectangle(A.s((x, y, x + 3, y + 4)), fill=(250, 230, 110, 255))
    d.line(pts([(52, 5), (47, 16), (53, 16), (48, 28)]), fill=(255, 255, 180, 255), width=W(1.5))


def sc_course(d):  # an obstacle course: hurdles and a climbing tower
    d.rectangle(A.s((42, 14, 50, 40)), fill=(150, 100, 50, 255))
    for y in (18, 24, 30):
        d.line(A.s((42, y, 50, y)), fill=(90, 60, 30, 255), width=W(1))
    for x in (10, 24):
        d.line(A.s((x, 30, x, 40)), fill=(90, 60, 30, 255), width=W(1.5))
        d.line(A.s((x + 8, 30, x + 8, 40)), fill=(90, 60, 30, 255), width=W(1.5))
        d.rectangle(A.s((x - 1, 29, x + 9, 32)), fill=(230, 60, 50, 255))


def sc_velvet(d):  # velvet night with stars and a bull's horns
    for x, y in ((10, 10), (22, 6), (45, 9), (55, 18), (33, 14)):
        d.polygon(pts(star(x, y, 2.5, 0.4)), fill=(255, 240, 150, 255))
    d.ellipse(A.s((24, 24, 40, 40)), fill=(150, 40, 50, 255))
    d.arc(A.s((16, 16, 30, 34)), 150, 270, fill=(240, 230, 210, 255), width=W(2))
    d.arc(A.s((34, 16, 48, 34)), 270, 30, fill=(240, 230, 210, 255), width=W(2))


def sc_lungfish(d):  # a big fish under water
    d.ellipse(A.s((12, 18, 48, 38)), fill=(120, 160, 90, 255), outline=(50, 80, 40, 255), width=W(1))
    d.polygon(pts([(46, 28), (58, 18), (58, 38)]), fill=(100, 140, 70, 255))
    d.ellipse(A.s((18, 23, 23, 28)), fill=(255, 255, 255, 255))
    d.ellipse(A.s((19.5, 24.5, 22, 27)), fill=(20, 20, 20, 255))
    for x, y in ((10, 12), (14, 6), (8, 4)):
        d.ellipse(A.s((x - 1.5, y - 1.5, x + 1.5, y + 1.5)), outline=(220, 240, 255, 255), width=W(0.7))


def sc_city(d):  # a tiny city of towers
    for x, h, c in ((8, 18, (110, 120, 140)), (17, 26, (90, 100, 130)), (28, 14, (130, 130, 150)),
                    (36, 30, (80, 90, 120)), (47, 20, (120, 110, 140))):
        d.rectangle(A.s((x, 40 - h, x + 8, 40)), fill=c + (255,))
        for y in range(42 - h, 38, 4):
            d.rectangle(A.s((x + 2, y, x + 3, y + 1.5)), fill=(250, 230, 120, 255))


def sc_circus(d):  # a striped big top
    for k in range(6):
        c = (210, 50, 50) if k % 2 == 0 else (245, 240, 230)
        d.polygon(pts([(32, 10), (12 + k * 7, 40), (19 + k * 7, 40)]), fill=c + (255,))
    d.line(A.s((32, 4, 32, 10)), fill=(60, 60, 60, 255), width=W(1))
    d.polygon(pts([(32, 4), (38, 6), (32, 8)]), fill=(240, 200, 40, 255))


def sc_suburb(d):  # a little house on a curved street
    d.arc(A.s((-10, 30, 74, 80)), 180, 360, fill=(120, 120, 120, 255), width=W(3))
    d.rectangle(A.s((22, 24, 42, 38)), fill=(240, 230, 210, 255), outline=(100, 90, 80, 255))
    d.polygon(pts([(19, 25), (32, 14), (45, 25)]), fill=(170, 60, 50, 255))
    d.rectangle(A.s((30, 30, 34, 38)), fill=(110, 70, 40, 255))
    d.ellipse(A.s((50, 22, 58, 34)), fill=(50, 130, 60, 255))


def sc_disco(d):  # a mirror ball over a dance floor
    d.line(A.s((32, 3, 32, 10)), fill=(200, 200, 200, 255), width=W(1))
    d.ellipse(A.s((24, 10, 40, 26)), fill=(200, 200, 220, 255), outline=(120, 120, 140, 255), width=W(1))
    for y in (14, 18, 22):
        d.line(A.s((25, y, 39, y)), fill=(140, 140, 170, 255), width=W(0.7))
    for k, c in enumerate(((240, 80, 160), (80, 200, 240), (250, 230, 90), (120, 240, 120))):
        d.rectangle(A.s((6 + k * 13, 40, 18 + k * 13, 46)), fill=c + (255,))


def sc_nightmare(d):  # a crescent moon over a dark tower
    d.ellipse(A.s((40, 6, 54, 20)), fill=(250, 240, 180, 255))
    d.ellipse(A.s((44, 4, 58, 18)), fill=(40, 30, 70, 255))
    d.rectangle(A.s((14, 16, 26, 40)), fill=(30, 25, 40, 255))
    d.polygon(pts([(12, 17), (20, 6), (28, 17)]), fill=(30, 25, 40, 255))
    d.rectangle(A.s((18, 22, 22, 26)), fill=(250, 200, 80, 255))


def sc_cube(d):  # a floating cube in a white room
    d.polygon(pts([(32, 10), (46, 17), (32, 24), (18, 17)]), fill=(230, 230, 240, 255), outline=(90, 90, 110, 255))
    d.polygon(pts([(18, 17), (32, 24), (32, 40), (18, 33)]), fill=(170, 170, 190, 255), outline=(90, 90, 110, 255))
    d.polygon(pts([(46, 17), (32, 24), (32, 40), (46, 33)]), fill=(130, 130, 150, 255), outline=(90, 90, 110, 255))


def sc_theatre(d):  # a stage with red curtains
    d.rectangle(A.s((8, 12, 56, 40)), fill=(250, 220, 140, 255))
    d.polygon(pts([(3, 3), (22, 3), (14, 40), (3, 40)]), fill=(170, 30, 40, 255))
    d.polygon(pts([(61, 3), (42, 3), (50, 40), (61, 40)]), fill=(170, 30, 40, 255))
    d.rectangle(A.s((3, 3, 61, 8)), fill=(140, 20, 30, 255))
    d.ellipse(A.s((28, 22, 36, 30)), fill=(60, 60, 80, 255))


def sc_board(d):  # a board game of squares with a tower
    for i in range(6):
        for j in range(3):
            c = (220, 200, 150) if (i + j) % 2 == 0 else (120, 90, 60)
            d.rectangle(A.s((8 + i * 8, 30 + j * 4, 16 + i * 8, 34 + j * 4)), fill=c + (255,))
    d.rectangle(A.s((28, 12, 36, 30)), fill=(150, 150, 160, 255))
    for x in (28, 31.5, 35):
        d.rectangle(A.s((x, 9, x + 1.5, 12)), fill=(150, 150, 160, 255))


def sc_team(d):  # a row of smiling figures
    for k, c in enumerate(((200, 60, 60), (60, 120, 200), (240, 180, 40), (80, 160, 80), (150, 80, 170))):
        x = 9 + k * 11.5
        d.rectangle(A.s((x - 4, 30, x + 4, 44)), fill=c + (255,))
        d.ellipse(A.s((x - 4, 20, x + 4, 29)), fill=SKINS[k % len(SKINS)] + (255,), outline=(60, 40, 30, 255))
        d.arc(A.s((x - 2, 23, x + 2, 27)), 20, 160, fill=(120, 40, 40, 255), width=W(0.8))


CREDITS = {
    "AS": (((40, 30, 70), (120, 90, 140)), (70, 80, 60), sc_asylum),
    "BB": (((120, 180, 230), (200, 230, 250)), (140, 120, 70), sc_course),
    "BV": (((20, 10, 40), (60, 30, 80)), (90, 20, 40), sc_velvet),
    "CA": (((110, 170, 230), (210, 235, 250)), (80, 140, 60), sc_camp),
    "LL": (((30, 80, 130), (60, 140, 170)), (150, 140, 90), sc_lungfish),
    "LO": (((150, 190, 220), (230, 220, 200)), (100, 100, 110), sc_city),
    "MC": (((50, 20, 30), (140, 60, 50)), (120, 90, 60), sc_circus),
    "MI": (((150, 200, 180), (230, 240, 200)), (100, 160, 80), sc_suburb),
    "MM": (((60, 20, 90), (160, 60, 160)), (50, 40, 60), sc_disco),
    "NI": (((20, 15, 50), (70, 50, 110)), (40, 40, 50), sc_nightmare),
    "SA": (((240, 240, 245), (210, 210, 225)), (190, 190, 200), sc_cube),
    "TH": (((60, 30, 30), (110, 50, 40)), (100, 60, 40), sc_theatre),
    "WW": (((190, 170, 210), (240, 220, 230)), (90, 130, 80), sc_board),
}


# ---------------------------------------------------------------- the ball
def ball_skin():
    """The levitation ball's skin, wrapped once round the ball (u round it,
    v from the top down): swirls of thought from pink to violet, half
    see-through between the bands and opaque on them; the renderer fades the
    ball's middle and keeps its rim, so the bands show round its edge."""
    w = h = 128
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            u, v = 2 * math.pi * x / w, math.pi * y / h
            a = 3 * u + 4 * math.sin(2 * v) + math.sin(u) * 1.5
            band = 0.5 + 0.5 * math.sin(a)
            hue = 0.5 + 0.5 * math.sin(u + 2 * v)
            r = int(150 + 105 * hue)
            g = int(90 + 90 * (1 - band))
            b = int(255 - 50 * hue)
            px[x, y] = (r, g, b, int(150 + 105 * band ** 1.5))
    return img.filter(ImageFilter.GaussianBlur(0.6))


# ---------------------------------------------------------------- all
def draw_all(art):
    global A
    A = art
    save = art.save
    save(ball_skin(), "Textures/sample/thoughtbubble.tga")
    save(psi_card(32, False), "Textures/HUD/CO_PsiCard.tga")
    save(psi_card(64, True), "Textures/HUD/CO_PsiCard_sprite.tga")
    save(ripple(), "Textures/HUD/CO_PsiCard_Ripple.tga")
    save(arrowhead_badge(), "Textures/HUD/CO_ArroheadBadge.tga")
    save(rank(), "Textures/HUD/Rank.tga")
    save(rank_up(), "Textures/Collectibles/CO_RankUp.tga")
    for k in range(4):
        save(brain_lobe(k + 1), "Textures/HUD/Brain_%d.tga" % (k + 1))
        save(brain_border(k), "Textures/HUD/Brain_border_%d.tga" % k)
    save(brain_halo(), "Textures/HUD/Brain_Halo.tga")
    for i, kid in enumerate(KIDS):
        save(sayline_head(kid_look(i)), "Textures/UI/Sayline Heads/%s.tga" % kid)
        save(polaroid(kid_look(i)), "Textures/icons/InventoryItems/CO_brainPolaroid%s.tga" % kid)
    zade = ((225, 175, 135), (30, 25, 25), 0, None, False)
    save(sayline_head(zade, mask=(40, 40, 60)), "Textures/UI/Sayline Heads/ZadeNinja_sayline.tga")
    save(sayline_head(zade, badge=True), "Textures/UI/Sayline Heads/Zade_BadgeHintIcon.tga")
    save(burst(), "Textures/icons/Bubble/Clairvoyanceable_Burst.tga")
    save(brain_jar(), "Textures/icons/InventoryItems/BrainJar.tga")
    for kind, tagname in (("Dufflebag", "Dufflebag"), ("Hatbox", "Hatbox"), ("Purse", "Purse"),
                          ("Steamertrunk", "Steamertrunk"), ("suitcase", "suitcase")):
        save(bag_picture(kind, 32), "Textures/icons/InventoryItems/Journal_%s.tga" % kind)
        save(tag(lambda d, box, k=kind: draw_bag(d, k, box)), "Textures/icons/InventoryItems/%stag.tga" % tagname)
    save(figment(), "Textures/icons/InventoryItems/FigmentIcon.tga")
    save(notebook(), "Textures/icons/InventoryItems/Journal.tga")
    save(cobweb(), "Textures/icons/InventoryItems/Journal_Cobweb.tga")
    save(lantern(), "Textures/icons/InventoryItems/Lantern.tga")
    save(patch(magnet, (200, 60, 60)), "Textures/icons/InventoryItems/Magnet_Patch_alpha.tga")
    save(patch(oar, (40, 90, 170)), "Textures/icons/PsiPowers/Orsman.tga")
    save(patch(patch_brain, (80, 140, 70)), "Textures/icons/PsiPowers/basic_braining_patch.tga")
    save(challenge_card(), "Textures/icons/InventoryItems/PsiChallengeCard.tga")
    save(challenge_core(), "Textures/icons/InventoryItems/PsiChallengeCore.tga")
    save(challenge_marker(), "Textures/icons/InventoryItems/PsiChallengeMarker.tga")
    for name in SCAV:
        save(scav(name), "Textures/icons/InventoryItems/Scav_%s.tga" % name)
    save(infinity(), "Textures/icons/UI_Icons/InfinitySymbol.tga")
    save(button_a(), "Textures/icons/UI_Icons/UI_buttonA.tga")
    save(reel_icon((200, 60, 60), 5), "Textures/objects/Vault_reel_front.tga")
    save(reel_icon((60, 110, 200), 5), "Textures/objects/Vault_reel_front_2.tga")
    save(not_available(), "Textures/objects/merit badges/notavailable.tga")
    save(check_mark(), "Textures/MenuUI/Journal/CheckMark.tga")
    save(cursor(), "Textures/MenuUI/Journal/Cursor.tga")
    save(select_box(), "Textures/MenuUI/Journal/FigViewer_SelectBox.tga")
    save(projector(), "Textures/MenuUI/Journal/Projector_Icon.tga")
    save(projector(), "Textures/MenuUI/Journal/Projector_IconBIG.tga")
    save(reel_icon((200, 60, 60), 7), "Textures/MenuUI/Journal/ViewReel_Icon1.tga")
    save(reel_icon((240, 170, 40), 7), "Textures/MenuUI/Journal/ViewReel_Icon2.tga")
    for code, (sky, ground, scene) in CREDITS.items():
        save(postcard(sky, ground, scene, code), "Textures/EndCredits/%s_endcredits.tga" % code)
    save(postcard(((250, 220, 150), (255, 245, 220)), (200, 170, 120), sc_team, "TEAM"),
         "Textures/EndCredits/TeamPicture.tga")

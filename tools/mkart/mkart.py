#!/usr/bin/python3
"""mkart: draws the sample game's pictures and font glyph grids.

    /usr/bin/python3 tools/mkart/mkart.py data/sample

writes, under the given sample folder, the TGA sources of the journal (opening
frames, half page, page turns, tabs, sheet backgrounds), the say-line and
choice clouds, the HUD's quick-pick background, lives head and counters, the
power and inventory icons, and the four fonts' glyph grids (Fonts/*.tga with
their mktwf options in Fonts/*.mktwf), rendered from DejaVu through FreeType;
mkicons.py beside it draws the pictures of things (the HUD's card, badges and
brain lobes, the say-line heads, inventory icons, end-credits pictures, the
levitation ball's skin) and mkmaps.py the journal's camp map from the level
descriptions.
The output is committed; run this again after changing it. Needs Debian's
python3-pil and fonts-dejavu-core (scripts/setup.sh installs both).

Shapes are drawn at four times their size and scaled down, so that their
edges are anti-aliased; everything that is not a rectangle has real alpha.
"""
import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

import mkicons
import mkmaps

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
SS = 4  # supersampling factor of the shapes

ROOT = None


def save(image, path):
    """Writes an RGBA image as an uncompressed 32-bit TGA under ROOT."""
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    image.convert("RGBA").save(full, compression=None)


def canvas(w, h):
    """A transparent supersampled canvas and its drawer."""
    img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def down(img):
    return img.resize((img.width // SS, img.height // SS), Image.LANCZOS)


def s(v):
    """Scales a coordinate or a box to the supersampled canvas."""
    if isinstance(v, (tuple, list)):
        return [x * SS for x in v]
    return v * SS


def font(name, size):
    return ImageFont.truetype(DEJAVU + name, size)


def text_centre(draw, xy, text, fnt, fill, stroke=0, stroke_fill=None):
    draw.text(xy, text, font=fnt, fill=fill, anchor="mm", stroke_width=stroke, stroke_fill=stroke_fill)


# ---------------------------------------------------------------- colours
PAGE = (236, 222, 184)        # the journal's paper
PAGE_EDGE = (196, 170, 120)
RULE = (150, 170, 200)        # ruled lines on the page
COVER = (120, 62, 34)         # the notebook's leather
COVER_DARK = (78, 38, 20)
INK = (40, 40, 60)


# ---------------------------------------------------------------- journal
def page_sheet(w, h, ruled=True, spine_left=True):
    """One paper page with soft shadowed edges, rounded corners and rules."""
    img, d = canvas(w, h)
    m = 3
    d.rounded_rectangle(s((m, m, w - m, h - m)), radius=s(14), fill=PAGE_EDGE + (255,))
    d.rounded_rectangle(s((m + 4, m + 4, w - m - 4, h - m - 4)), radius=s(12), fill=PAGE + (255,))
    if ruled:
        for y in range(int(h * 0.16), h - 24, max(8, h // 20)):
            d.line(s((m + 18, y, w - m - 18, y)), fill=RULE + (255,), width=s(1))
        x = int(w * 0.12) if spine_left else int(w * 0.88)
        d.line(s((x, m + 10, x, h - m - 10)), fill=(200, 110, 110, 255), width=s(1))
    img = down(img)
    return img


def journal_half():
    """The open half page: a notebook page over most of the screen."""
    w = h = 512
    img, d = canvas(w, h)
    # leather cover peeking out behind the page
    d.rounded_rectangle(s((2, 6, w - 2, h - 2)), radius=s(22), fill=COVER + (255,))
    d.rounded_rectangle(s((2, 6, w - 2, h - 2)), radius=s(22), outline=COVER_DARK + (255,), width=s(4))
    img = down(img)
    sheet = page_sheet(w - 24, h - 26)
    img.alpha_composite(sheet, (12, 12))
    # spiral rings along the left edge
    rings, d = canvas(w, h)
    for y in range(40, h - 30, 34):
        d.ellipse(s((4, y, 26, y + 12)), outline=(90, 90, 100, 255), width=s(3))
    img.alpha_composite(down(rings))
    save(img, "Textures/MenuUI/Journal/Zols_Journalhalf.tga")


def closed_book(w, h, openness):
    """The notebook from closed (0) to open (1), in the top left quarter of
    a w x h frame (the game draws the frame at twice the half page)."""
    img, d = canvas(w, h)
    bw, bh = w // 2 - 8, h // 2 - 8
    x0, y0 = 4, 4
    # the open page grows from the spine
    pw = int(bw * openness)
    if pw > 2:
        d.rounded_rectangle(s((x0, y0, x0 + pw, y0 + bh)), radius=s(6), fill=PAGE + (255,),
                            outline=PAGE_EDGE + (255,), width=s(2))
        for y in range(y0 + 16, y0 + bh - 6, 10):
            d.line(s((x0 + 6, y, x0 + pw - 6, y)), fill=RULE + (255,), width=s(1))
    # the cover swings: a narrowing parallelogram
    cw = int(bw * (1.0 - openness))
    if cw > 2:
        d.rounded_rectangle(s((x0 + pw, y0, x0 + pw + cw, y0 + bh)), radius=s(6), fill=COVER + (255,),
                            outline=COVER_DARK + (255,), width=s(3))
        d.line(s((x0 + pw + cw // 2, y0 + 10, x0 + pw + cw // 2, y0 + bh - 10)), fill=COVER_DARK + (255,),
               width=s(2))
    return down(img)


def journal_frames():
    for k in range(6):
        img = closed_book(256, 256, k / 5.0)
        save(img, "Textures/HUD/Journal_open0%d.tga" % (k + 1))
    for k in range(5):
        # a page that lifts off the right and falls to the left
        w = h = 256
        img, d = canvas(w, h)
        t = (k + 0.5) / 5.0
        cx = w // 2
        reach = math.cos(math.pi * t) * (w // 2 - 8)
        tip = cx + int(math.copysign(max(abs(reach), 14), reach if reach else -1))
        lift = int(math.sin(math.pi * t) * 36)
        pts = [(cx, 8), (tip, 8 + lift), (tip, h - 8 - lift), (cx, h - 8)]
        d.polygon([tuple(s(p)) for p in pts], fill=(250, 240, 210, 255), outline=PAGE_EDGE + (255,))
        img = down(img)
        save(img, "Textures/MenuUI/Journal/Zols_JournalFlip%02d.tga" % (k + 1))


TABS = [
    ("Tab_Zol", (70, 130, 190), "player"),
    ("Tab_AreaStats", (200, 120, 40), "flag"),
    ("Tab_GlobalStats", (90, 160, 70), "tent"),
    ("Tab_Goals", (190, 70, 80), "checklist"),
    ("Tab_Memories", (140, 90, 170), "photo"),
    ("Tab_map", (60, 150, 150), "map"),
]


def tab_picture(d, what, ink, line):
    """The picture on a journal tab, in white with the tab's dark ink round
    it, centred at (64, 27) of the 128 x 64 tab: the player (the game), a
    flag (this area), a tent (the camp), a ticked list (goals), a snapshot
    (memories) and a folded map."""
    cx, cy = 64, 27
    white = (255, 255, 255, 255)
    w = s(2)
    if what == "player":
        d.ellipse(s((cx - 9, cy - 17, cx + 9, cy + 1)), fill=white, outline=ink, width=w)
        d.chord(s((cx - 17, cy + 3, cx + 17, cy + 33)), 180, 360, fill=white, outline=ink, width=w)
        d.rectangle(s((cx - 11, cy - 18, cx + 11, cy - 13)), fill=ink)
        d.rectangle(s((cx - 6, cy - 24, cx + 6, cy - 16)), fill=ink)
    elif what == "flag":
        d.rectangle(s((cx - 12, cy - 18, cx - 8, cy + 18)), fill=white, outline=ink, width=w)
        d.polygon([tuple(s(p)) for p in ((cx - 8, cy - 18), (cx + 16, cy - 10), (cx - 8, cy - 1))], fill=white,
                  outline=ink)
        d.ellipse(s((cx - 22, cy + 13, cx + 2, cy + 21)), fill=white, outline=ink, width=w)
    elif what == "tent":
        d.polygon([tuple(s(p)) for p in ((cx, cy - 18), (cx + 22, cy + 16), (cx - 22, cy + 16))], fill=white,
                  outline=ink)
        d.polygon([tuple(s(p)) for p in ((cx, cy - 4), (cx + 7, cy + 16), (cx - 7, cy + 16))], fill=ink)
        d.line(s((cx, cy - 18, cx, cy - 24)), fill=white, width=s(3))
        d.polygon([tuple(s(p)) for p in ((cx, cy - 25), (cx + 9, cy - 22), (cx, cy - 19))], fill=white)
    elif what == "checklist":
        d.rounded_rectangle(s((cx - 18, cy - 19, cx + 18, cy + 19)), radius=s(3), fill=white, outline=ink, width=w)
        for k in range(3):
            y = cy - 10 + 10 * k
            d.line(s((cx - 10, y, cx - 6, y + 4)), fill=line, width=s(2))
            d.line(s((cx - 6, y + 4, cx - 1, y - 4)), fill=line, width=s(2))
            d.line(s((cx + 2, y, cx + 11, y)), fill=ink, width=s(2))
    elif what == "photo":
        d.rectangle(s((cx - 17, cy - 17, cx + 17, cy + 19)), fill=white, outline=ink, width=w)
        d.rectangle(s((cx - 12, cy - 12, cx + 12, cy + 9)), fill=line)
        d.polygon([tuple(s(p)) for p in ((cx - 12, cy + 9), (cx - 3, cy - 4), (cx + 4, cy + 3), (cx + 8, cy - 1),
                                         (cx + 12, cy + 4), (cx + 12, cy + 9))], fill=white)
        d.ellipse(s((cx + 3, cy - 10, cx + 9, cy - 4)), fill=white)
    elif what == "map":
        panels = [(cx - 21, cy - 14), (cx - 7, cy - 18), (cx + 7, cy - 14), (cx + 21, cy - 18)]
        for k in range(3):
            (x0, y0), (x1, y1) = panels[k], panels[k + 1]
            d.polygon([tuple(s(p)) for p in ((x0, y0), (x1, y1), (x1, y1 + 34), (x0, y0 + 34))], fill=white,
                      outline=ink)
        for k in range(5):
            x = cx - 16 + 7 * k
            y = cy + 8 - 4 * (k % 2) - 2 * k
            d.ellipse(s((x - 1.5, y - 1.5, x + 1.5, y + 1.5)), fill=line)
        d.line(s((cx + 11, cy - 9, cx + 17, cy - 3)), fill=(200, 40, 40, 255), width=s(2))
        d.line(s((cx + 17, cy - 9, cx + 11, cy - 3)), fill=(200, 40, 40, 255), width=s(2))


def journal_tabs():
    for name, colour, what in TABS:
        w, h = 128, 64
        img, d = canvas(w, h)
        dark = tuple(int(c * 0.6) for c in colour)
        d.rounded_rectangle(s((6, 4, w - 6, h + 20)), radius=s(18), fill=colour + (255,), outline=dark + (255,),
                            width=s(3))
        tab_picture(d, what, dark + (255,), colour + (255,))
        save(down(img), "Textures/MenuUI/Journal/%s.tga" % name)


def journal_sheet_pictures():
    # graph paper behind the map sheet
    w = h = 256
    img = Image.new("RGBA", (w, h), PAGE + (255,))
    d = ImageDraw.Draw(img)
    for i in range(0, w, 16):
        d.line((i, 0, i, h), fill=(170, 190, 215, 255))
        d.line((0, i, w, i), fill=(170, 190, 215, 255))
    save(img, "Textures/MenuUI/Journal/graphpaper.tga")
    # no map: a crossed-out page
    img, d = canvas(128, 128)
    d.rounded_rectangle(s((8, 8, 120, 120)), radius=s(10), fill=PAGE + (255,), outline=PAGE_EDGE + (255,),
                        width=s(3))
    d.line(s((28, 28, 100, 100)), fill=(170, 60, 60, 255), width=s(6))
    d.line(s((100, 28, 28, 100)), fill=(170, 60, 60, 255), width=s(6))
    save(down(img), "Textures/MenuUI/Journal/NoMap.tga")
    # the camp map's alpha: a soft-edged oval
    img, d = canvas(128, 128)
    d.ellipse(s((6, 6, 122, 122)), fill=(255, 255, 255, 255))
    save(down(img).filter(ImageFilter.GaussianBlur(4)), "Textures/MenuUI/Journal/Camp_MapAlpha.tga")
    # camp signs: a wooden board on a post
    for suffix in ("", "_french", "_german"):
        img, d = canvas(128, 128)
        d.rectangle(s((58, 60, 70, 124)), fill=(110, 70, 40, 255))
        d.rounded_rectangle(s((8, 20, 120, 70)), radius=s(8), fill=(170, 120, 70, 255), outline=(100, 60, 30, 255),
                            width=s(3))
        save(down(img), "Textures/MenuUI/Journal/Camp_Sign%s.tga" % suffix)
    # check box, check mark and tick
    img, d = canvas(32, 32)
    d.rounded_rectangle(s((3, 3, 29, 29)), radius=s(4), outline=INK + (255,), width=s(3))
    save(down(img), "Textures/MenuUI/Journal/CheckBox.tga")
    for name in ("Check", ):
        img, d = canvas(32, 32)
        d.line(s((6, 16, 13, 25)), fill=(40, 130, 50, 255), width=s(4))
        d.line(s((13, 25, 27, 6)), fill=(40, 130, 50, 255), width=s(4))
        save(down(img), "Textures/MenuUI/Journal/%s.tga" % name)
    # slider and sound bars
    # the options' slider fills the left part of its bar as far as its value: the
    # bar is longer than the longest slider (250), so its fill never wraps round
    for name, colour, width in (("SliderBar", (120, 90, 60), 256), ("SoundBar", (70, 120, 170), 128)):
        img, d = canvas(width, 16)
        d.rounded_rectangle(s((2, 4, width - 2, 12)), radius=s(4), fill=colour + (255,))
        save(down(img), "Textures/MenuUI/Journal/%s.tga" % name)
    # the scrapbook envelope
    img, d = canvas(64, 64)
    d.rectangle(s((4, 14, 60, 52)), fill=(230, 210, 160, 255), outline=(150, 120, 70, 255), width=s(2))
    d.polygon([tuple(s(p)) for p in ((4, 14), (32, 36), (60, 14))], outline=(150, 120, 70, 255))
    save(down(img), "Textures/MenuUI/Journal/Envelope_memory.tga")
    # map arrow, the player's marker on the map
    img, d = canvas(32, 32)
    d.polygon([tuple(s(p)) for p in ((16, 2), (28, 28), (16, 22), (4, 28))], fill=(200, 40, 40, 255),
              outline=(90, 20, 20, 255))
    save(down(img), "Textures/MenuUI/Journal/map_arrow.tga")
    # small map icons
    for name, colour, letter in (("zol_icon", (70, 130, 190), "Z"), ("stump_icon", (120, 80, 40), "S")):
        img, d = canvas(32, 32)
        d.ellipse(s((2, 2, 30, 30)), fill=colour + (255,), outline=(40, 40, 40, 255), width=s(2))
        text_centre(d, (s(16), s(16)), letter, font("DejaVuSans-Bold.ttf", s(16)), (255, 255, 255, 255))
        save(down(img), "Textures/MenuUI/Journal/%s.tga" % name)
    # the options sheet's icons
    icons = (("Options_KeyboardIcon", "Kb"), ("Options_ControllerIconPC", "Pad"), ("options_controllericon", "Pad"),
             ("Options_SoundIcon", "Snd"), ("Options_CameraIcon", "Cam"), ("Options_MouseIcon", "M"),
             ("Options_VideoIcon", "Vid"))
    for name, label in icons:
        img, d = canvas(64, 64)
        d.rounded_rectangle(s((4, 10, 60, 54)), radius=s(8), fill=(90, 100, 120, 255), outline=(40, 45, 60, 255),
                            width=s(3))
        text_centre(d, (s(32), s(32)), label, font("DejaVuSans-Bold.ttf", s(16)), (240, 240, 240, 255))
        save(down(img), "Textures/MenuUI/Journal/%s.tga" % name)
    # the load screen's right half: a plain paper panel
    save(page_sheet(256, 256, ruled=False), "Textures/MenuUI/LoadScreen_right.tga")


# ---------------------------------------------------------------- clouds
def soft_cloud(w, h, colour, lobes, blur):
    """A cloud of overlapping discs with a soft transparent rim."""
    img = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(img)
    cx, cy = w / 2, h / 2
    # the lobes reach 0.42 of the side from the centre: the blur fades out
    # before the picture's edge
    rx, ry = w * 0.27, h * 0.25
    d.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=255)
    for k in range(lobes):
        a = 2 * math.pi * k / lobes
        r = min(w, h) * 0.13
        x, y = cx + math.cos(a) * rx * 0.95, cy + math.sin(a) * ry * 0.95
        d.ellipse((x - r * w / h if w > h else x - r, y - r, x + (r * w / h if w > h else r), y + r), fill=255)
    img = img.filter(ImageFilter.GaussianBlur(blur))
    out = Image.new("RGBA", (w, h), colour + (0,))
    out.putalpha(img)
    return out


def clouds():
    # The choice's backing is drawn round the texture's centre placed just
    # below the text's anchor, so its centre lies half the picture's side
    # further on: a small picture keeps the cloud under the text (the game
    # stretches it to the text's size).
    save(soft_cloud(32, 32, (255, 255, 255), 7, 1.2), "Textures/sayline_bkgd.tga")
    save(soft_cloud(256, 256, (255, 255, 255), 11, 8), "Textures/SaylineCloud.tga")
    # the selection bubble: a clear sphere with a bright rim and a highlight
    img, d = canvas(256, 256)
    d.ellipse(s((8, 8, 248, 248)), fill=(170, 210, 255, 70), outline=(230, 245, 255, 230), width=s(6))
    d.ellipse(s((60, 40, 120, 84)), fill=(255, 255, 255, 150))
    save(down(img), "Textures/bubble.tga")
    # the fog puff of the bubble's small clouds
    save(soft_cloud(128, 128, (255, 255, 255), 7, 5), "Textures/FXTextures/Fog Shapes/fog_shapes_bubble_01.tga")
    # the tail of a say line: a small tapering wedge
    img, d = canvas(32, 32)
    d.polygon([tuple(s(p)) for p in ((4, 2), (28, 2), (10, 30))], fill=(255, 255, 255, 255))
    save(down(img), "Textures/HUD/SaylineTail.tga")
    # the tutorial box: a rounded panel
    img, d = canvas(256, 128)
    d.rounded_rectangle(s((3, 3, 253, 125)), radius=s(20), fill=(250, 246, 230, 235), outline=(120, 90, 50, 255),
                        width=s(3))
    save(down(img), "Textures/tutorialbox.tga")


# ---------------------------------------------------------------- HUD
# The quick-pick buttons' centres on the 640 by 480 screen.
QUICK_SOCKETS = ((521, 418), (531, 378), (539, 338))


def hud():
    # the quick-pick background: a socket under each button. The game draws
    # this picture 1.2 times its size about its centre at (543, 381) and each
    # button's icon centred at the button's place plus (64, 64): quick picks
    # 1, 0 and 2 at (521, 418), (531, 378) and (539, 338) on the screen.
    w = h = 128
    img, d = canvas(w, h)
    d.ellipse(s((10, 10, 118, 118)), fill=(30, 40, 70, 150), outline=(200, 210, 240, 220), width=s(3))
    for sx, sy in QUICK_SOCKETS:
        x = 64 + (sx - 543) / 1.2
        y = 64 + (sy - 381) / 1.2
        d.ellipse(s((x - 17, y - 17, x + 17, y + 17)), fill=(60, 80, 130, 220), outline=(220, 230, 255, 255),
                  width=s(2))
    save(down(img), "Textures/HUD/Quick_Button_BG_PCnaked.tga")
    # the lives head: a round face with a cap. The game puts the picture's
    # top left 50 above the bottom of the brain meter, whose background is
    # drawn over it, and the count beside it at the meter's bottom: the top
    # 52 rows stay clear, so that the meter never lies across the face (the
    # picture is 128 high: a texture's sides are powers of two).
    w, h, top = 64, 128, 52
    img, d = canvas(w, h)
    d.ellipse(s((10, top + 12, 54, top + 60)), fill=(235, 190, 150, 255), outline=(90, 60, 40, 255), width=s(2))
    d.chord(s((8, top + 4, 56, top + 44)), 180, 360, fill=(60, 110, 60, 255), outline=(30, 60, 30, 255), width=s(2))
    d.rectangle(s((8, top + 22, 60, top + 27)), fill=(60, 110, 60, 255))
    for x in (24, 40):
        d.ellipse(s((x - 3, top + 34, x + 3, top + 40)), fill=(30, 30, 30, 255))
    d.arc(s((24, top + 40, 40, top + 52)), 20, 160, fill=(120, 50, 40, 255), width=s(2))
    save(down(img), "Textures/HUD/Life_head.tga")
    # the counters' digits and slash
    # (the counters step a number's places by half a digit's width, so each
    # digit is drawn in the middle half of its picture)
    digits = font("DejaVuSansCondensed-Bold.ttf", s(22))
    for name, ch in [("Number_%d" % k, str(k)) for k in range(10)] + [("Number_Slash", "/")]:
        img, d = canvas(32, 32)
        text_centre(d, (s(16), s(16)), ch, digits, (255, 240, 200, 255), stroke=s(2), stroke_fill=(40, 30, 20, 255))
        save(down(img), "Textures/HUD/%s.tga" % name)
    # the brain meter's background pieces, also the text boxes' strip: the
    # game scales them by a box's height over 35 and puts row 15 at the top
    # of its text, so rows 15 to 50 lie behind the text and the paint runs
    # from a little above to a little below them
    for name in ("Brain_BG_left", "Brain_BG_middle", "Brain_BG_right"):
        img, d = canvas(32, 64)
        box = {"Brain_BG_left": (6, 11, 60, 54), "Brain_BG_middle": (-20, 11, 52, 54),
               "Brain_BG_right": (-28, 11, 26, 54)}[name]
        d.rounded_rectangle(s(box), radius=s(10), fill=(30, 40, 70, 170))
        save(down(img), "Textures/HUD/%s.tga" % name)


# ---------------------------------------------------------------- icons
POWERS = {
    "clairvoyance": ((150, 90, 200), "eye"),
    "confusion": ((230, 180, 40), "spiral"),
    "firestarting": ((220, 90, 30), "flame"),
    "invisibility": ((150, 170, 190), "ring"),
    "levitation": ((90, 170, 220), "ball"),
    "marksmanship": ((200, 50, 60), "target"),
    "psiblast": ((200, 50, 60), "target"),
    "shield": ((80, 150, 90), "shield"),
    "telekinesis": ((230, 140, 200), "hand"),
}


def symbol(d, kind, box, ink):
    x0, y0, x1, y1 = box
    cx, cy, r = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2
    if kind == "eye":
        d.ellipse(s((cx - r, cy - r * 0.55, cx + r, cy + r * 0.55)), outline=ink, width=s(3))
        d.ellipse(s((cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35)), fill=ink)
    elif kind == "spiral":
        pts = []
        for k in range(60):
            a = k * 0.25
            pts.append(tuple(s((cx + math.cos(a) * r * k / 60, cy + math.sin(a) * r * k / 60))))
        d.line(pts, fill=ink, width=s(3))
    elif kind == "flame":
        d.polygon([tuple(s(p)) for p in ((cx, y0), (x1, cy + r * 0.4), (cx, y1), (x0, cy + r * 0.4))], fill=ink)
    elif kind == "ring":
        d.ellipse(s((x0, y0, x1, y1)), outline=ink, width=s(3))
    elif kind == "ball":
        d.ellipse(s((cx - r * 0.6, y0, cx + r * 0.6, y0 + r * 1.2)), fill=ink)
        d.line(s((x0, y1 - 2, x1, y1 - 2)), fill=ink, width=s(3))
    elif kind == "target":
        for f in (1.0, 0.6, 0.2):
            d.ellipse(s((cx - r * f, cy - r * f, cx + r * f, cy + r * f)), outline=ink, width=s(3))
    elif kind == "shield":
        d.polygon([tuple(s(p)) for p in ((x0, y0), (x1, y0), (x1, cy), (cx, y1), (x0, cy))], outline=ink,
                  width=s(3))
    elif kind == "hand":
        for k in range(4):
            x = x0 + r * 0.3 + k * r * 0.45
            d.line(s((x, y0 + r * 0.2, x, cy)), fill=ink, width=s(4))
        d.ellipse(s((x0 + r * 0.1, cy - r * 0.3, x1 - r * 0.1, y1)), fill=ink)


def power_icon(colour, kind, size, lit):
    img, d = canvas(size, size)
    m = size * 0.06
    fill = tuple(min(255, int(c * (1.3 if lit else 1.0))) for c in colour)
    d.ellipse(s((m, m, size - m, size - m)), fill=fill + (255,), outline=(30, 30, 40, 255), width=s(max(2, size // 24)))
    symbol(d, kind, (size * 0.28, size * 0.28, size * 0.72, size * 0.72), (255, 255, 255, 255))
    img = down(img)
    if lit:
        glow = img.split()[3].filter(ImageFilter.GaussianBlur(size / 16))
        halo = Image.new("RGBA", img.size, (255, 255, 200, 0))
        halo.putalpha(glow)
        img = Image.alpha_composite(halo, img)
    return img


def icons():
    for name, (colour, kind) in POWERS.items():
        if name != "psiblast":
            save(power_icon(colour, kind, 64, False), "Textures/icons/PsiPowers/%s.tga" % name)
            save(power_icon(colour, kind, 64, True), "Textures/icons/PsiPowers/%s_lit.tga" % name)
        if name != "marksmanship":
            # the game centres a quick-pick icon on 128 by 128 and draws it
            # at 0.85: a 40-pixel icon in the middle fills its socket
            quick = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
            quick.alpha_composite(power_icon(colour, kind, 40, False), (44, 44))
            save(quick, "Textures/HUD/Quick_%sBIG.tga" % name)
    # the say-line bubble's inventory slots
    img, d = canvas(64, 64)
    d.rounded_rectangle(s((4, 4, 60, 60)), radius=s(10), outline=(240, 240, 255, 230), width=s(3),
                        fill=(30, 40, 70, 110))
    save(down(img), "Textures/icons/Bubble/emptyslot.tga")
    # the knapsack's slot: the middle half of its square, so that its eight
    # slots stand apart on the wheel (drawn 96 wide at spokes some 78 apart
    # across the wheel's sides, and up to 144 wide under an item highlighted)
    img, d = canvas(64, 64)
    d.rounded_rectangle(s((16, 16, 48, 48)), radius=s(6), outline=(240, 240, 255, 230), width=s(3),
                        fill=(30, 40, 70, 110))
    save(down(img), "Textures/icons/Bubble/backpackinv_emptyslot.tga")
    img, d = canvas(64, 64)
    d.rounded_rectangle(s((10, 16, 54, 58)), radius=s(10), fill=(150, 100, 60, 255), outline=(80, 50, 30, 255),
                        width=s(3))
    d.arc(s((20, 4, 44, 28)), 180, 360, fill=(80, 50, 30, 255), width=s(4))
    d.rectangle(s((16, 30, 48, 40)), fill=(120, 80, 45, 255))
    save(down(img), "Textures/icons/Bubble/backpackinv.tga")
    # the bracket round the highlighted spoke: one closing bracket, its arms
    # pointing left at the icon; the game draws it squeezed to 32 by 96 on
    # the icon's right and mirrored on its left. Its stroke stands at 0.64
    # of the width, not at the edge: drawn beside the wheel's side spokes, an
    # edge stroke would cut into the power's name across the bubble's middle
    img, d = canvas(64, 64)
    d.line(s((12, 4, 41, 4, 41, 60, 12, 60)), fill=(255, 255, 255, 255), width=s(4), joint="curve")
    save(down(img), "Textures/icons/Bubble/bracket.tga")
    save(power_icon(POWERS["clairvoyance"][0], "eye", 64, True), "Textures/icons/Bubble/clairvoyanceable_eye.tga")
    # the learner's permits: a card with the power's colour
    for power in ("levitation", "marksmanship"):
        colour = POWERS[power][0]
        img, d = canvas(64, 64)
        d.rounded_rectangle(s((4, 12, 60, 52)), radius=s(6), fill=(245, 240, 225, 255), outline=(90, 80, 60, 255),
                            width=s(2))
        d.ellipse(s((10, 20, 32, 42)), fill=colour + (255,))
        for y in (24, 32, 40):
            d.line(s((36, y, 54, y)), fill=(90, 80, 60, 255), width=s(2))
        save(down(img), "Textures/icons/InventoryItems/LearnersPermit_%s.tga" % power)
    # arrows shown by the bubble and the quick picks
    # the thought bubble's pointer: the game stretches this picture from the
    # bubble's centre outward, 67.5 long, so the head sits at the outer end,
    # clear of the name written across the centre
    img, d = canvas(64, 32)
    d.polygon([tuple(s(p)) for p in ((46, 6), (62, 16), (46, 26))], fill=(250, 250, 255, 255),
              outline=(40, 40, 60, 255))
    save(down(img), "Textures/icons/InventoryArrow.tga")
    for name, flip in (("LTriggerArrow_PC_01", True), ("RTriggerArrow_PC_01", False),
                       ("UI_Icons/UI_DPad_Left", True), ("UI_Icons/UI_DPad_Right", False)):
        img, d = canvas(32, 32)
        pts = ((6, 4), (28, 16), (6, 28)) if not flip else ((26, 4), (4, 16), (26, 28))
        d.polygon([tuple(s(p)) for p in pts], fill=(250, 250, 255, 255), outline=(40, 40, 60, 255))
        save(down(img), "Textures/icons/%s.tga" % name)
    # arrows of the say line and the square arrow of the menus; the plain
    # arrow points left: the bunkhouse's and the slideshow's left arrows
    # show it unturned, their right arrows turn it by 180, the scroll
    # arrows by 90 (up) and -90 (down)
    img, d = canvas(32, 32)
    d.polygon([tuple(s(p)) for p in ((24, 4), (24, 28), (4, 16))], fill=(250, 250, 255, 255),
              outline=(40, 40, 60, 255))
    save(down(img), "Textures/UI/arrow.tga")
    img, d = canvas(32, 32)
    d.rounded_rectangle(s((2, 2, 30, 30)), radius=s(5), fill=(60, 80, 130, 230), outline=(230, 235, 255, 255),
                        width=s(2))
    # pointing left: the selectors' left arrow shows it unturned, their right
    # arrow turns it by 180 and the key bindings' scroll arrows by 90 and -90
    d.polygon([tuple(s(p)) for p in ((21, 8), (9, 16), (21, 24))], fill=(250, 250, 255, 255))
    save(down(img), "Textures/UI/ArrowSquare.tga")
    # the psychedelic overlay: soft colour bands
    w = h = 64
    img = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            a = math.sin(x / 6.0) + math.cos(y / 7.0)
            img.putpixel((x, y), (int(160 + 80 * math.sin(a)), int(120 + 80 * math.cos(a * 1.3)),
                                  int(180 + 60 * math.sin(a * 0.7)), 255))
    save(img, "Textures/UI/EmoBaggage_BG.tga")
    # the joystick prompt
    img, d = canvas(64, 64)
    d.ellipse(s((8, 36, 56, 58)), fill=(60, 60, 70, 255))
    d.line(s((32, 44, 32, 14)), fill=(90, 90, 100, 255), width=s(6))
    d.ellipse(s((22, 4, 42, 24)), fill=(200, 40, 40, 255))
    save(down(img), "Textures/icons/UI_Icons/UI_Joystick_01.tga")
    # inventory pictures of the journal's sheets and the note
    for name, colour, label in (("Journal_Vault", (132, 150, 176), "V"), ("Journal_BagMatched", (160, 110, 70), "B"),
                                ("Journal_Rank", (200, 170, 60), "R")):
        img, d = canvas(64, 64)
        d.rounded_rectangle(s((4, 4, 60, 60)), radius=s(10), fill=colour + (255,), outline=(40, 40, 40, 255),
                            width=s(3))
        text_centre(d, (s(32), s(32)), label, font("DejaVuSans-Bold.ttf", s(30)), (255, 255, 255, 255))
        save(down(img), "Textures/icons/InventoryItems/%s.tga" % name)
    # the scavenger hunt: a magnifying glass, whose outline still reads as
    # one when the camp sheet draws it black under its "?" before the hunt
    # is known. The camp sheet draws it just under the right half of its
    # heading ("The camp"), so the glass keeps to the picture's lower part:
    # its top quarter stays clear.
    img, d = canvas(64, 64)
    d.line(s((39, 45, 54, 58)), fill=(40, 40, 40, 255), width=s(11))
    d.line(s((40, 46, 53, 57)), fill=(130, 80, 40, 255), width=s(7))
    d.ellipse(s((8, 17, 46, 55)), fill=(90, 150, 90, 255), outline=(40, 40, 40, 255), width=s(3))
    d.ellipse(s((14, 23, 40, 49)), fill=(205, 232, 250, 255), outline=(40, 40, 40, 255), width=s(2))
    d.arc(s((18, 27, 36, 45)), 190, 260, fill=(255, 255, 255, 255), width=s(3))
    save(down(img), "Textures/icons/InventoryItems/Journal_ScavHunt.tga")
    img, d = canvas(64, 64)
    d.polygon([tuple(s(p)) for p in ((10, 6), (46, 6), (56, 16), (56, 58), (10, 58))], fill=(250, 248, 235, 255),
              outline=(120, 110, 90, 255))
    for y in (20, 30, 40, 50):
        d.line(s((16, y, 50, y)), fill=RULE + (255,), width=s(2))
    save(down(img), "Textures/icons/pNote.tga")


# ---------------------------------------------------------------- fonts
# name, DejaVu face, pixel size, format (0 coloured RGBA, 3 alpha only).
# The game draws a line every 30 units of its 640 by 480 screen, a space as
# 9 units and 3 units between glyphs: these sizes fill that line.
FONTS = (
    ("Bagel", "DejaVuSans-Bold.ttf", 21, 0),
    ("Arial", "DejaVuSans.ttf", 19, 0),
    ("Tahoma", "DejaVuSansCondensed.ttf", 15, 3),
    ("ZolNotebook", "DejaVuSerif-Italic.ttf", 20, 0),
)
FIRST, LAST, COLUMNS = 32, 255, 16
# The game shrinks a font picture whose sides are not powers of two to the
# next power of two below: the grid is 16 cells of 32 by 32 pixels a row in
# a picture of 512 by 512 (the last two rows stay empty).
CELL, SIDE = 32, 512


def font_grid(name, face, size, fmt):
    """Renders codes 32..255 (Latin-1) into a grid of equal cells, each
    glyph anti-aliased in white with its coverage as alpha, its baseline on
    one row of the cell. Cells of codes without a glyph stay empty."""
    fnt = ImageFont.truetype(DEJAVU + face, size)
    boxes = {}
    for code in range(FIRST, LAST + 1):
        if code < 33 or 127 <= code < 161:
            continue
        boxes[code] = fnt.getbbox(chr(code), anchor="ls")
    left = min(b[0] for b in boxes.values())
    right = max(b[2] for b in boxes.values())
    top = min(b[1] for b in boxes.values())
    bottom = max(b[3] for b in boxes.values())
    if right - left > CELL or bottom - top > CELL:
        raise SystemExit("mkart: %s at %d pixels does not fit a %d-pixel cell" % (face, size, CELL))
    pad_x, pad_y = (CELL - (right - left)) // 2, (CELL - (bottom - top)) // 2
    baseline = pad_y - top
    cell_w = cell_h = CELL
    cover = Image.new("L", (SIDE, SIDE), 0)
    d = ImageDraw.Draw(cover)
    for code in boxes:
        i = code - FIRST
        x0, y0 = (i % COLUMNS) * cell_w, (i // COLUMNS) * cell_h
        d.text((x0 + pad_x - left, y0 + baseline), chr(code), font=fnt, fill=255, anchor="ls")
    grid = Image.new("RGBA", cover.size, (255, 255, 255, 0))
    grid.putalpha(cover)
    save(grid, "Fonts/%s.tga" % name)
    with open(os.path.join(ROOT, "Fonts/%s.mktwf" % name), "w") as f:
        f.write("-cell %dx%d -baseline %d -format %d\n" % (cell_w, cell_h, baseline, fmt))


def fonts():
    for entry in FONTS:
        font_grid(*entry)


def main():
    global ROOT
    if len(sys.argv) != 2:
        sys.stderr.write("usage: mkart.py <sample folder>\n")
        return 2
    ROOT = sys.argv[1]
    journal_half()
    journal_frames()
    journal_tabs()
    journal_sheet_pictures()
    clouds()
    hud()
    icons()
    mkicons.draw_all(sys.modules[__name__])
    mkmaps.draw_all(sys.modules[__name__], ROOT)
    fonts()
    return 0


if __name__ == "__main__":
    sys.exit(main())

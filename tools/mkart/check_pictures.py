#!/usr/bin/python3
"""Checks the sample's pictures for what they must show.

    /usr/bin/python3 tools/mkart/check_pictures.py <source folder> <work folder>

- No picture under data/sample/Textures is one flat colour unless
  TextureFlatByDesign.txt lists it, and every listed one is flat.
- The data build's flat-picture test (data/ListFlatPictures.cmake) finds
  exactly the flat ones among fixtures written here (uncompressed and
  run-length, flat, and flat but for one pixel's colour or alpha).
- The drawn things show their parts: heads their skin and eyes, polaroids
  their frame, the psi card its sign, the end-credits pictures a scene; the
  pictures of a family all differ; the journal's camp map is a drawn plan
  of many colours, every level at its place; the levitation ball's skin
  has see-through and opaque bands.
Prints each failure and exits 1 when there is any.
"""
import os
import subprocess
import sys

from PIL import Image

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL: " + what)


def is_flat(img):
    return all(lo == hi for lo, hi in img.convert("RGBA").getextrema())


def colours(img):
    got = img.convert("RGBA").getcolors(1 << 20)
    return len(got) if got else 1 << 20


def count(img, test):
    return sum(1 for p in img.convert("RGBA").getdata() if test(*p))


def load(root, rel):
    return Image.open(os.path.join(root, "Textures", rel)).convert("RGBA")


def flat_by_design(root):
    listed = {}
    with open(os.path.join(root, "TextureFlatByDesign.txt")) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                path, _, why = line.partition(":")
                listed[path.strip().lower()] = why.strip()
    return listed


def check_flat(root):
    listed = flat_by_design(root)
    textures = os.path.join(root, "Textures")
    seen = set()
    for folder, _, names in os.walk(textures):
        for name in sorted(names):
            if not name.lower().endswith(".tga"):
                continue
            rel = os.path.relpath(os.path.join(folder, name), textures)
            flat = is_flat(Image.open(os.path.join(folder, name)))
            if rel.lower() in listed:
                seen.add(rel.lower())
                check(flat, "%s is listed as flat by design but is not flat" % rel)
                check(listed[rel.lower()] != "", "%s is listed as flat by design without its reason" % rel)
            else:
                check(not flat, "%s is one flat colour" % rel)
    for rel in set(listed) - seen:
        check(False, "TextureFlatByDesign.txt lists %s, which is not a picture of the sample" % rel)


def check_cmake_lister(source, work):
    """Fixtures: each name says whether the data build must find it flat."""
    folder = os.path.join(work, "flat-fixtures")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    flat = Image.new("RGBA", (16, 8), (200, 40, 40, 255))
    flat.save(os.path.join(folder, "flat.tga"), compression=None)
    flat.save(os.path.join(folder, "flat_rle.tga"), compression="tga_rle")
    Image.new("RGB", (5, 3), (1, 2, 3)).save(os.path.join(folder, "flat_rgb.tga"), compression=None)
    one = flat.copy()
    one.putpixel((3, 1), (200, 40, 40, 254))  # neither the first, middle nor last pixel
    one.save(os.path.join(folder, "alpha_differs.tga"), compression=None)
    one.save(os.path.join(folder, "alpha_differs_rle.tga"), compression="tga_rle")
    two = flat.copy()
    two.putpixel((15, 0), (40, 40, 200, 255))
    two.save(os.path.join(folder, "last_row_differs.tga"), compression=None)
    # a pixel whose bytes straddle two copies of the first pixel's
    three = Image.new("RGBA", (4, 1), (1, 1, 1, 1))
    three.putpixel((1, 0), (1, 1, 1, 2))
    three.save(os.path.join(folder, "straddle.tga"), compression=None)
    out = subprocess.run([os.environ.get("CMAKE", "cmake"), "-DPICTURES=" + folder, "-P", os.path.join(source, "data/ListFlatPictures.cmake")],
                         capture_output=True, text=True)
    found = sorted(line[len("flat: "):] for line in (out.stdout + out.stderr).splitlines()
                   if line.startswith("flat: "))
    check(out.returncode == 0, "ListFlatPictures.cmake failed: " + out.stderr)
    check(found == ["flat.tga", "flat_rgb.tga", "flat_rle.tga"],
          "the data build finds these fixtures flat: %s" % found)


def skin(r, g, b, a):
    return a > 200 and r > 120 and r > g > b and r - b > 30


def dark(r, g, b, a):
    return a > 200 and r + g + b < 150


def check_things(root):
    import mkicons
    heads = ["UI/Sayline Heads/%s.tga" % k for k in mkicons.KIDS]
    polaroids = ["icons/InventoryItems/CO_brainPolaroid%s.tga" % k for k in mkicons.KIDS]
    for rel in heads:
        img = load(root, rel)
        check(count(img, skin) > 150, rel + ": a face of skin")
        check(count(img, dark) >= 4, rel + ": dark eyes")
        check(img.getpixel((0, 0))[3] == 0, rel + ": a round head, clear in the corner")
    for rel in polaroids:
        img = load(root, rel)
        cream = count(img, lambda r, g, b, a: a == 255 and r > 230 and g > 225 and b > 200)
        check(cream > 60, rel + ": the photo's cream frame")
        check(count(img, skin) > 20, rel + ": a face in the photo")
    for family in (heads, polaroids, ["icons/InventoryItems/Journal_%s.tga" % k for k in
                                      ("Dufflebag", "Hatbox", "Purse", "Steamertrunk", "suitcase")],
                   ["icons/InventoryItems/Scav_%s.tga" % k for k in mkicons.SCAV],
                   ["EndCredits/%s_endcredits.tga" % k for k in mkicons.CREDITS]):
        pictures = {}
        for rel in family:
            key = load(root, rel).tobytes()
            check(key not in pictures, "%s is the same picture as %s" % (rel, pictures.get(key)))
            pictures[key] = rel
    card = load(root, "HUD/CO_PsiCard.tga")
    check(count(card, lambda r, g, b, a: a == 255 and r > 200 and g > 180 and b < 140) > 15, "psi card: its yellow sign")
    check(count(card, lambda r, g, b, a: a == 255 and b > 180 and r < 140) > 80, "psi card: its blue face")
    check(card.getpixel((0, 0))[3] == 0 and card.getpixel((31, 0))[3] == 0, "psi card: a card's shape, clear round it")
    for code in mkicons.CREDITS:
        img = load(root, "EndCredits/%s_endcredits.tga" % code)
        check(colours(img) > 40, "%s end credits: a scene of many colours" % code)
    for rel, least in (("icons/InventoryItems/BrainJar.tga", 10), ("HUD/Rank.tga", 10),
                       ("MenuUI/Journal/CheckMark.tga", 2), ("HUD/Brain_Halo.tga", 2)):
        img = load(root, rel)
        check(colours(img) > least, rel + ": more than a few colours")
        check(min(img.getextrema()[3]) == 0, rel + ": clear round its shape")


def check_maps(root):
    """The journal's camp map: a plan of every level of the camp, drawn."""
    import mkmaps
    img = load(root, mkmaps.PICTURE)
    check(img.size == (mkmaps.SIDE, mkmaps.SIDE), "camp map: %d by %d" % (mkmaps.SIDE, mkmaps.SIDE))
    check(colours(img) > 64, "camp map: a drawn plan of many colours")
    ink = count(img, lambda r, g, b, a: a == 255 and r < 90 and g < 90 and b < 110)
    check(ink > 500, "camp map: walls and names in ink")
    exits = count(img, lambda r, g, b, a: r > 180 and g < 90 and b < 80)
    check(exits > 20, "camp map: the exits marked in red")
    pool = count(img, lambda r, g, b, a: b > 170 and r < 130 and g < 160)
    check(pool > 10, "camp map: the ball hall's pool, below its floor")
    # each level's floor, at its place: the picture's columns run along +x
    # and its rows along +z
    for code, (name, place) in mkmaps.LEVELS.items():
        level = mkmaps.Level(os.path.join(root, "Levels", code + ".txt"))
        x0, z0, x1, z1 = level.extent()
        x, z = (x0 + x1) / 2 + place[0], (z0 + z1) / 2 + place[1]
        px = int((x + mkmaps.HALF) * mkmaps.SIDE / (2 * mkmaps.HALF))
        py = int((z + mkmaps.HALF) * mkmaps.SIDE / (2 * mkmaps.HALF))
        around = [img.getpixel((px + dx, py + dy)) for dx in (-2, 0, 2) for dy in (-2, 0, 2)]
        check(any(p[:3] != mkmaps.GRASS for p in around), "camp map: %s (%s) is drawn at its place" % (name, code))


def check_ball(root):
    img = load(root, "sample/thoughtbubble.tga")
    alpha = [p[3] for p in img.getdata()]
    check(min(alpha) < 200, "the ball's skin: half see-through between its bands")
    check(max(alpha) >= 250, "the ball's skin: opaque bands")
    check(colours(img) > 64, "the ball's skin: swirls of many colours")


def check_journal_tabs(root):
    # Each tab of the journal shows a picture of what its page holds, drawn
    # in white over the tab's colour: a drawing of at least 24 by 24 pixels
    # of the 128 by 64 tab (a letter of the tab's old lettering stood 19
    # high), each tab's its own.
    seen = []
    for name in ("Tab_Zol", "Tab_AreaStats", "Tab_GlobalStats", "Tab_Goals", "Tab_Memories", "Tab_map"):
        img = load(root, "MenuUI/Journal/%s.tga" % name)
        w, h = img.size
        white = [(x, y) for x in range(w) for y in range(h)
                 if all(c > 235 for c in img.getpixel((x, y))[:3]) and img.getpixel((x, y))[3] > 200]
        check(bool(white), "%s: a picture in white" % name)
        if white:
            xs = [p[0] for p in white]
            ys = [p[1] for p in white]
            check(max(xs) - min(xs) >= 24 and max(ys) - min(ys) >= 24,
                  "%s: a drawing of at least 24 by 24 pixels (%d by %d)" %
                  (name, max(xs) - min(xs), max(ys) - min(ys)))
        check(img.tobytes() not in seen, "%s: a picture of its own" % name)
        seen.append(img.tobytes())


def check_hud_digits(root):
    # A counter steps its number's places by half a digit picture's width
    # (the lives by a little less): every digit keeps its ink, outline
    # included, in the middle half of its picture, so that "12" does not
    # lie over itself.
    for name in ["Number_%d" % k for k in range(10)] + ["Number_Slash"]:
        img = load(root, "HUD/%s.tga" % name)
        w, h = img.size
        inked = [x for x in range(w) for y in range(h) if img.getpixel((x, y))[3] > 40]
        check(bool(inked), "%s: a digit drawn" % name)
        if inked:
            check(min(inked) >= w // 4 and max(inked) < w - w // 4,
                  "%s: its ink within the middle half of its %d columns (it runs from %d to %d)" %
                  (name, w, min(inked), max(inked)))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: check_pictures.py <source folder> <work folder>\n")
        return 2
    source, work = sys.argv[1], sys.argv[2]
    root = os.path.join(source, "data/sample")
    sys.path.insert(0, os.path.join(source, "tools/mkart"))
    for group in (lambda: check_flat(root), lambda: check_cmake_lister(source, work), lambda: check_things(root),
                  lambda: check_maps(root), lambda: check_ball(root),
                  lambda: check_hud_digits(root), lambda: check_journal_tabs(root)):
        try:
            group()
        except FileNotFoundError as missing:
            check(False, "no picture %s" % missing.filename)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

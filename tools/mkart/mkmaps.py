"""mkmaps: the journal's map of the sample's camp (mkart.py calls it).

The journal's map sheet draws one map mesh (Levels/CA_Campgrounds/CA_MAP.txt,
a square on the ground) with the picture
Textures/LevelTextures/CA_Campgrounds/CA_MAP.tga, seen from straight above
through the map camera, the player's marker on it at his place. So the
picture is a plan in the game's own units: the sample room (CAKC) at its
place round the origin, and round it, each beyond the exit that leads to
it, the plan of every other level of the sample; the bunkhouse stands where
its own coordinates put it. Each plan is drawn from the level's description
(Levels/*.txt): its floor and raised floors shaded by height from the
level's solid rectangles, its walls in ink, its exit zones marked and
labelled, and its name. The main-menu scene (STMU) is no place of the
camp and has no plan here; the journal does not open there.
"""
import math
import os

from PIL import Image, ImageDraw

A = None  # the mkart module

# The map mesh's square: the picture covers x and z from -HALF to HALF.
HALF = 16384
SIDE = 512

# Each level: its name on the map, where its own origin stands in the camp
# (x, z), and what its exit zones lead to.
LEVELS = {
    "CAKC": ("Sample room", (0, 0)),
    "CACO": ("Course", (4400, 5200)),
    "CAPO": ("Powers' room", (-4600, 4400)),
    "CAWB": ("Ball & boat hall", (6400, -2600)),
    "CAFT": ("On-foot hall", (600, -6800)),
    "CABU": ("Bunkhouse", (0, 0)),
}
EXITS = {
    "CourseZone": ("Course", "CACO"),
    "PowersZone": ("Powers", "CAPO"),
    "BallZone": ("Ball hall", "CAWB"),
    "OnFootZone": ("On foot", "CAFT"),
    "BackZone": ("Room", "CAKC"),
}

PAPER = (238, 226, 190)
GRASS = (150, 180, 110)
INK = (40, 40, 70)
FLOOR = (226, 204, 160)
PATH = (170, 120, 70)
SUNK = (110, 140, 190)  # below the floor: a pool or a pit
HEIGHTS = [(120, (215, 190, 140)), (250, (200, 160, 100)), (400, (180, 130, 80)), (10 ** 9, (150, 100, 60))]


PICTURE = "LevelTextures/CA_Campgrounds/CA_MAP.tga"
CLOUD = "LevelTextures/CA_Campgrounds/CA_MAP_cloud.tga"


class Level:
    """What the plan needs of a level description: rectangles of its solid
    surface (corner and edges, in the level's frame) and its trigger
    zones."""

    def __init__(self, path):
        self.rects, self.zones, self.box = [], {}, None
        offsets = []  # per open block: the mesh's position, or None
        for line in open(path):
            f = line.split()
            if not f or f[0].startswith("#"):
                continue
            if f[0] == "domain":
                offsets.append(None)
                if len(f) >= 8 and self.box is None:
                    self.box = [float(v) for v in f[2:8]]
            elif f[0] == "mesh":
                at = [float(v) for v in f[2:5]] if len(f) >= 5 else [0.0, 0.0, 0.0]
                base = self.offset(offsets)
                offsets.append([base[k] + at[k] for k in range(3)])
            elif f[0] == "end":
                if offsets:
                    offsets.pop()
            elif f[0] == "solid":
                v = [float(x) for x in f[1:10]]
                o = self.offset(offsets)
                self.rects.append(([v[0] + o[0], v[1] + o[1], v[2] + o[2]], v[3:6], v[6:9]))
            elif f[0] == "trigger" and len(f) >= 8:
                o = self.offset(offsets)
                b = [float(x) for x in f[2:8]]
                self.zones[f[1]] = (b[0] + o[0], b[1] + o[1], b[2] + o[2], b[3] + o[0], b[4] + o[1], b[5] + o[2])

    @staticmethod
    def offset(offsets):
        for o in reversed(offsets):
            if o is not None:
                return o
        return [0.0, 0.0, 0.0]

    def floor_height(self):
        """The height of the largest level surface."""
        best, height = -1.0, 0.0
        for c, u, v in self.rects:
            if u[1] == 0 and v[1] == 0:
                area = abs(u[0] * v[2] - u[2] * v[0])
                if area > best:
                    best, height = area, c[1]
        return height

    def extent(self):
        xs, zs = [], []
        for c, u, v in self.rects:
            for a, b in ((0, 0), (1, 0), (0, 1), (1, 1)):
                xs.append(c[0] + a * u[0] + b * v[0])
                zs.append(c[2] + a * u[2] + b * v[2])
        return min(xs), min(zs), max(xs), max(zs)


def corners(c, u, v):
    return [(c[0] + a * u[0] + b * v[0], c[2] + a * u[2] + b * v[2], c[1] + a * u[1] + b * v[1])
            for a, b in ((0, 0), (1, 0), (1, 1), (0, 1))]


def height_colour(h):
    for top, colour in HEIGHTS:
        if h <= top:
            return colour
    return HEIGHTS[-1][1]


def draw_plan(d, level, name, place, xy, scale, label_font):
    """Draws the level's plan: xy maps a camp point (x, z) to the supersampled
    picture, scale is supersampled pixels per unit."""
    ox, oz = place
    floor = level.floor_height()

    def P(x, z):
        return xy(x + ox, z + oz)
    flats = [(c, u, v) for c, u, v in level.rects if u[1] == 0 and v[1] == 0]
    walls = [(c, u, v) for c, u, v in level.rects if abs(u[1]) > 0 and u[0] == 0 and u[2] == 0 or
             abs(v[1]) > 0 and v[0] == 0 and v[2] == 0]
    slopes = [r for r in level.rects if r not in flats and r not in walls]
    line = max(int(A.s(1.5)), int(scale * 60))
    # floors, lowest first, so that what is raised covers what is under it
    for c, u, v in sorted(flats, key=lambda r: r[0][1]):
        rise = c[1] - floor
        colour = FLOOR if abs(rise) < 20 else (height_colour(rise) if rise > 0 else SUNK)
        d.polygon([P(x, z) for x, z, _ in corners(c, u, v)], fill=colour + (255,))
    for c, u, v in slopes:
        pts = corners(c, u, v)
        d.polygon([P(x, z) for x, z, _ in pts], fill=(210, 175, 120, 255))
        # hatching across the slope, from its low edge to its high edge
        for k in range(1, 6):
            t = k / 6.0
            a = (pts[0][0] + (pts[3][0] - pts[0][0]) * t, pts[0][1] + (pts[3][1] - pts[0][1]) * t)
            b = (pts[1][0] + (pts[2][0] - pts[1][0]) * t, pts[1][1] + (pts[2][1] - pts[1][1]) * t)
            d.line([P(*a), P(*b)], fill=(150, 110, 60, 255), width=max(1, line // 2))
    for c, u, v in walls:
        pts = corners(c, u, v)
        # a wall seen from above is the line its foot runs along
        foot = sorted(pts, key=lambda p: p[2])[:2]
        d.line([P(foot[0][0], foot[0][1]), P(foot[1][0], foot[1][1])], fill=INK + (255,), width=line)
    for zone, box in sorted(level.zones.items()):
        if zone not in EXITS:
            continue
        x0, _, z0, x1, _, z1 = box
        a, b = P(x0, z0), P(x1, z1)
        d.rectangle((min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1])), fill=(210, 60, 50, 255),
                    outline=(110, 20, 20, 255), width=max(1, line // 2))
    # the level's name under its plan
    x0, z0, x1, z1 = level.extent()
    cx = (x0 + x1) / 2
    below = P(cx, z0)
    above = P(cx, z1)
    at = below if below[1] > above[1] else above
    d.text((at[0], at[1] + A.s(3)), name, font=label_font, fill=INK + (255,), anchor="mt",
           stroke_width=A.s(1), stroke_fill=PAPER + (255,))


def zone_centre(level, zone, place):
    x0, _, z0, x1, _, z1 = level.zones[zone]
    return ((x0 + x1) / 2 + place[0], (z0 + z1) / 2 + place[1])


def exit_label(d, xy, level, zone, place, text, fnt):
    x, z = zone_centre(level, zone, place)
    p = xy(x, z)
    d.text((p[0], p[1] - A.s(5)), text, font=fnt, fill=(150, 30, 30, 255), anchor="mb", stroke_width=A.s(1),
           stroke_fill=(255, 250, 235, 255))


def camp_map(root):
    """The whole camp in one picture of SIDE pixels over 2 HALF units."""
    levels = {code: Level(os.path.join(root, "Levels", code + ".txt")) for code in LEVELS}
    img, d = A.canvas(SIDE, SIDE)
    k = A.SS * SIDE / (2.0 * HALF)

    # The map camera looks straight down with +x to the right of the window
    # and +z down it: the picture's columns run along +x and its rows along
    # +z (Levels/CA_Campgrounds/CA_MAP.txt lays it so), which puts the
    # levels' north (+z) at the bottom.
    def xy(x, z):
        return ((x + HALF) * k, (z + HALF) * k)
    # grass and trees of the camp round the levels
    d.rectangle((0, 0, img.width, img.height), fill=GRASS + (255,))
    for i in range(140):
        x = ((i * 7919) % 997) / 997.0 * 2 * HALF - HALF
        z = ((i * 104729) % 991) / 991.0 * 2 * HALF - HALF
        if all(abs(x - p[0]) > 3500 or abs(z - p[1]) > 3500 for _, p in LEVELS.values()) and \
                (abs(x + 7500) > 2500 or abs(z + 13100) > 2500):
            cx, cz = xy(x, z)
            r = A.s(4 + i % 4)
            d.ellipse((cx - r, cz - r, cx + r, cz + r), fill=(70, 120, 60, 255), outline=(40, 80, 40, 255),
                      width=A.s(1))
    # paths from the sample room's exits to the levels they lead to
    hub = levels["CAKC"]
    for zone, (_, target) in EXITS.items():
        if target is None or zone not in hub.zones or target not in levels:
            continue
        start = zone_centre(hub, zone, LEVELS["CAKC"][1])
        other = levels[target]
        end = zone_centre(other, "BackZone", LEVELS[target][1]) if "BackZone" in other.zones else LEVELS[target][1]
        steps = 24
        pts = [xy(start[0] + (end[0] - start[0]) * t / steps, start[1] + (end[1] - start[1]) * t / steps)
               for t in range(steps + 1)]
        for a, b in zip(pts[::2], pts[1::2]):
            d.line([a, b], fill=PATH + (255,), width=A.s(3))
    # the bunkhouse's path from the room's south-west
    a, b = xy(-900, -900), xy(-7500, -12400)
    d.line([a, b], fill=PATH + (200,), width=A.s(2))
    names = A.font("DejaVuSans-Bold.ttf", A.s(13))
    small = A.font("DejaVuSans-Bold.ttf", A.s(10))
    for code, (name, place) in LEVELS.items():
        draw_plan(d, levels[code], name, place, xy, k, names)
    # each path's far end names where the sample room's exit leads
    for zone, (text, target) in EXITS.items():
        if zone in hub.zones and target in levels and "BackZone" in levels[target].zones:
            exit_label(d, xy, levels[target], "BackZone", LEVELS[target][1], "to the room", small)
    # a compass needle whose red end points north (+z, down the picture)
    cx, cy = A.s(SIDE - 34), A.s(SIDE - 46)
    d.polygon([(cx, cy - A.s(22)), (cx + A.s(7), cy), (cx, cy + A.s(22)), (cx - A.s(7), cy)], fill=INK + (255,))
    d.polygon([(cx, cy + A.s(22)), (cx + A.s(7), cy), (cx, cy)], fill=(200, 60, 50, 255))
    A.text_centre(d, (cx, cy + A.s(31)), "N", small, INK + (255,))
    out = A.down(img)
    # paper edge: the camp map is a drawn sheet
    frame = ImageDraw.Draw(out)
    frame.rectangle((0, 0, SIDE - 1, SIDE - 1), outline=(120, 90, 50, 255), width=3)
    return out


def draw_all(art, root):
    global A
    A = art
    art.save(camp_map(root), "Textures/" + PICTURE)
    # the area overlays' cloud: the camp's unexplored corners lie under it
    art.save(art.soft_cloud(128, 128, (246, 246, 250), 9, 6), "Textures/" + CLOUD)

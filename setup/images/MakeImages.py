#!/usr/bin/env python3
# Draws the setup window's pictures (background, emblem, window icon, exit glyph) as
# PNG files in this folder, with nothing but the standard library. Run it here after a
# change to a picture; the PNG files are what the program compiles in.
import zlib, struct
def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((list(px[y*w+x]) for x in range(w)), [])) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
def inpoly(x, y, poly):
    c = False; n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]; x2, y2 = poly[(i+1) % n]
        if (y1 > y) != (y2 > y) and x < (x2-x1)*(y-y1)/(y2-y1) + x1: c = not c
    return c
def hexc(s): return tuple(int(s[i:i+2], 16) for i in (1, 3, 5))
def render(w, h, bg, shapes, ss=4):
    out = []
    for y in range(h):
        for x in range(w):
            acc = [0.0]*4
            for sy in range(ss):
                for sx in range(ss):
                    fx = x + (sx+0.5)/ss; fy = y + (sy+0.5)/ss
                    col = bg(fx, fy)
                    for kind, geo, c in shapes:
                        hit = inpoly(fx, fy, geo) if kind == 'poly' else (fx-geo[0])**2 + (fy-geo[1])**2 <= geo[2]**2
                        if hit: col = c
                    for i in range(4): acc[i] += col[i]
            n = ss*ss
            out.append(tuple(int(round(acc[i]/n)) for i in range(4)))
    return out
def rgba(s, a=255): return hexc(s) + (a,)
none = lambda x, y: (0, 0, 0, 0)
# Background: a soft vertical gradient with two bands of hills, a thin rule above the texts.
def bgfun(x, y):
    t = y / 329.0
    a, b = hexc('#dfeaf7'), hexc('#fdfdfb')
    return tuple(int(a[i] + (b[i]-a[i])*t) for i in range(3)) + (255,)
hills = [('poly', [(0,329),(0,250),(120,200),(230,240),(330,190),(460,230),(460,329)], rgba('#c9d9ee')),
         ('poly', [(0,329),(0,290),(150,250),(260,280),(360,245),(460,270),(460,329)], rgba('#b3c8e4')),
         ('poly', [(30,69),(430,69),(430,71),(30,71)], rgba('#8fa9cf'))]
png('Background.png', 460, 329, render(460, 329, bgfun, hills, ss=1))
emblem = [('circle', (16,16,15), rgba('#1f3a6e')),
          ('poly', [(5,24),(13,10),(17,16),(20,12),(27,24)], rgba('#ffffff')),
          ('circle', (22,8,2.2), rgba('#e4b43a'))]
png('Emblem.png', 32, 32, render(32, 32, none, emblem))
icon = [('poly', [(6,18),(24,10),(42,18),(42,40),(24,46),(6,40)], rgba('#c8962f')),
        ('poly', [(6,18),(24,26),(24,46),(6,40)], rgba('#e6b555')),
        ('poly', [(20,2),(28,2),(28,12),(33,12),(24,22),(15,12),(20,12)], rgba('#1f3a6e'))]
png('SetupIcon.png', 48, 48, render(48, 48, none, icon))
door = [('poly', [(2,1),(12,1),(12,19),(2,19)], rgba('#6b4a2b')),
        ('poly', [(4,3),(10,3),(10,19),(4,19)], rgba('#d9c4a0')),
        ('poly', [(10,8),(15,8),(15,5),(19.5,10),(15,15),(15,12),(10,12)], rgba('#000080'))]
png('ExitGlyph.png', 20, 20, render(20, 20, none, door))

"""A minimal PNG writer: IHDR, optional PLTE, one IDAT, IEND, nothing else.

No time or text chunks are written, so the same pixels always give the same bytes.
Every scanline uses filter type 0; interlaced files are split into the seven
Adam7 passes here.
"""

import struct
import zlib

import numpy as np

COLOUR_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}

# (first column, first row, column step, row step) of each Adam7 pass
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def _chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def _scanlines(pixels):
    height = pixels.shape[0]
    flat = pixels.reshape(height, -1)
    return b''.join(b'\x00' + flat[y].tobytes() for y in range(height))


def write_png(path, pixels, colour_type, palette=None, interlace=False):
    """pixels: uint8 array (height, width, channels) or (height, width) for grey/palette."""
    pixels = np.ascontiguousarray(pixels, dtype=np.uint8)
    if pixels.ndim == 2:
        pixels = pixels[:, :, None]
    height, width, channels = pixels.shape
    if channels != COLOUR_CHANNELS[colour_type]:
        raise ValueError('colour type %d needs %d channels, got %d' % (colour_type, COLOUR_CHANNELS[colour_type], channels))
    if interlace:
        raw = b''
        for x0, y0, dx, dy in ADAM7:
            sub = pixels[y0::dy, x0::dx]
            if sub.shape[0] and sub.shape[1]:
                raw += _scanlines(sub)
    else:
        raw = _scanlines(pixels)
    out = b'\x89PNG\r\n\x1a\n'
    out += _chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 1 if interlace else 0))
    if palette is not None:
        out += _chunk(b'PLTE', bytes(np.asarray(palette, dtype=np.uint8).reshape(-1)))
    out += _chunk(b'IDAT', zlib.compress(raw, 9))
    out += _chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(out)

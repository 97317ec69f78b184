#!/usr/bin/python3
"""Draws the demo's pictures: sphere.png, apple.png and Jyk_style5a_2x.png.

Shapes are sampled 8x8 times per pixel so the alpha edges are anti-aliased.

usage: make_pictures.py OUT_DIR
"""

import os
import sys

import numpy as np

from png_writer import write_png

SUBSAMPLES = 8


def sample_grid(width, height):
    """Sub-pixel sample centres in pixel units, shape (height*N, width*N)."""
    n = SUBSAMPLES
    ys, xs = np.mgrid[0:height * n, 0:width * n]
    return (xs + 0.5) / n, (ys + 0.5) / n


def downsample(values, n=SUBSAMPLES):
    h, w = values.shape[0] // n, values.shape[1] // n
    return values.reshape(h, n, w, n, *values.shape[2:]).mean(axis=(1, 3))


def resolve(colour, coverage):
    """Averages sub-samples into straight-alpha RGBA bytes."""
    cov = downsample(coverage.astype(np.float64))
    rgb = downsample(colour * coverage[..., None]) / np.maximum(cov, 1e-9)[..., None]
    rgba = np.dstack([np.clip(rgb, 0, 1), cov])
    rgba = np.round(rgba * 255).astype(np.uint8)
    rgba[cov == 0, :3] = 0
    return rgba


def light(nx, ny, nz, direction, shininess):
    lx, ly, lz = np.array(direction) / np.linalg.norm(direction)
    diffuse = np.clip(nx * lx + ny * ly + nz * lz, 0, 1)
    hx, hy, hz = np.array([lx, ly, lz + 1.0]) / np.linalg.norm([lx, ly, lz + 1.0])
    specular = np.clip(nx * hx + ny * hy + nz * hz, 0, 1) ** shininess
    return diffuse, specular


def sphere():
    """32x32 white sphere lit from the upper left; the show tints it."""
    size = 32
    x, y = sample_grid(size, size)
    cx = cy = size / 2
    radius = size / 2 - 0.5
    u, v = (x - cx) / radius, (cy - y) / radius
    d2 = u * u + v * v
    inside = d2 <= 1.0
    nz = np.sqrt(np.clip(1 - d2, 0, 1))
    diffuse, specular = light(u, v, nz, (-0.55, 0.6, 0.75), 40)
    shade = 0.18 + 0.72 * diffuse + 0.1 * nz
    grey = np.clip(shade + 0.9 * specular, 0, 1)
    colour = np.dstack([grey, grey, grey * 0.98 + 0.02])
    return resolve(colour, inside)


def apple():
    """46x57 red apple with a brown stem and a leaf; red carries the shading."""
    width, height = 46, 57
    x, y = sample_grid(width, height)
    # body: two overlapping lobes, narrower towards the bottom, with a dimple at the stem
    lobe_l = ((x - 16.0) / 15.0) ** 2 + ((y - 33.0) / 19.0) ** 2 <= 1
    lobe_r = ((x - 30.0) / 15.0) ** 2 + ((y - 33.0) / 19.0) ** 2 <= 1
    bottom_cut = (y > 50.0) & (np.abs(x - 23.0) < 4.0) & (y > 52.5)
    dimple = ((x - 23.0) / 5.0) ** 2 + ((y - 14.0) / 3.5) ** 2 <= 1
    body = (lobe_l | lobe_r) & ~dimple & ~bottom_cut & (y < 55.5)

    # fake a rounded surface: normal from an ellipsoid around the body's centre
    u, v = (x - 23.0) / 22.0, (33.0 - y) / 22.0
    nz = np.sqrt(np.clip(1 - u * u - v * v, 0.02, 1))
    diffuse, specular = light(u, v, nz, (-0.6, 0.55, 0.7), 18)
    red = 0.38 + 0.55 * diffuse + 0.07 * nz
    rim = np.clip((u * u + v * v - 0.75) * 2.0, 0, 0.35)
    body_rgb = np.dstack([red - rim * 0.6, 0.06 + 0.1 * diffuse, 0.07 + 0.08 * diffuse])
    body_rgb += 0.85 * specular[..., None] * np.array([0.5, 0.9, 0.9])

    # stem: a slightly bent brown bar from the dimple up
    t = np.clip((16.0 - y) / 13.0, 0, 1)
    stem_x = 23.0 + 3.5 * t * t
    stem = (np.abs(x - stem_x) <= 1.6) & (y >= 3.0) & (y <= 16.5)
    stem_shade = 0.75 + 0.25 * np.clip((stem_x - x) / 1.6, -1, 1)
    stem_rgb = np.dstack([0.45 * stem_shade, 0.26 * stem_shade, 0.1 * stem_shade])

    # leaf: a rotated pointed ellipse to the right of the stem, with a midrib
    angle = np.radians(-28.0)
    lx, ly = x - 32.5, y - 8.0
    a = lx * np.cos(angle) - ly * np.sin(angle)
    b = lx * np.sin(angle) + ly * np.cos(angle)
    half_width = 3.8 * np.sqrt(np.clip(1 - (a / 9.0) ** 2, 0, 1)) + 0.01
    leaf = np.abs(b) <= half_width
    leaf &= np.abs(a) < 9.0
    vein = np.abs(b) < 0.45
    leaf_light = 0.7 + 0.3 * np.clip(-b / 3.8, -1, 1)
    leaf_rgb = np.dstack([0.55 * leaf_light, 0.78 * leaf_light, 0.2 * leaf_light])
    leaf_rgb[vein] = [0.75, 0.85, 0.35]

    colour = np.where(body[..., None], body_rgb, 0.0)
    colour = np.where(stem[..., None], stem_rgb, colour)
    colour = np.where(leaf[..., None], leaf_rgb, colour)
    return resolve(colour, body | stem | leaf)


PATTERN_PALETTE = [(10, 8, 40), (30, 20, 90), (70, 30, 150), (140, 50, 170),
                   (220, 90, 140), (250, 170, 90), (255, 235, 150), (255, 255, 255)]


def pattern():
    """640x322 eight-colour picture: copper bars behind a ring of diamonds."""
    width, height = 640, 322
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    # copper bars: a smooth vertical wave folded into the palette's first five colours
    wave = 0.5 + 0.5 * np.sin(y / height * np.pi * 6 + np.sin(x / width * np.pi * 2) * 0.8)
    index = np.floor(wave * 4.999).astype(np.uint8)
    # concentric diamonds around the centre, in the three bright colours
    cx, cy = width / 2, height / 2
    diamond = np.abs(x - cx) / 1.6 + np.abs(y - cy)
    bands = (diamond // 18).astype(int)
    in_logo = diamond < 150
    index = np.where(in_logo & (bands % 2 == 0), 5 + bands // 2 % 3, index)
    # a checkered frame along the edges
    edge = (x < 12) | (x >= width - 12) | (y < 12) | (y >= height - 12)
    checker = ((x // 12 + y // 12) % 2 == 0)
    index = np.where(edge, np.where(checker, 7, 0), index)
    return index.astype(np.uint8)


def main(out_dir):
    write_png(os.path.join(out_dir, 'sphere.png'), sphere(), colour_type=6, interlace=True)
    write_png(os.path.join(out_dir, 'apple.png'), apple(), colour_type=6)
    write_png(os.path.join(out_dir, 'Jyk_style5a_2x.png'), pattern(), colour_type=3, palette=PATTERN_PALETTE)


if __name__ == '__main__':
    main(sys.argv[1])

#!/usr/bin/python3
"""Composes and renders "turbogirl", the demo's tune, to a 16-bit stereo WAV.

A small tracker in numpy: patterns of sixteen steps per bar at 125 BPM (one step is
exactly 5292 samples at 44.1 kHz), played by chip-style voices -- a pulse-wave lead
with vibrato and a ping-pong echo, a square arpeggio, a saw bass that closes to a
triangle, a soft pad and noise drums. The form is intro, A, B, break, A, B, outro.
The file is exactly LENGTH frames long; oggenc keeps that length in the last
granule position.

usage: make_music.py OUT.wav
"""

import sys
import wave

import numpy as np

RATE = 44100
LENGTH = 7166544                 # frames per channel, about 162.5 s
STEP = 5292                      # one sixteenth at 125 BPM
BAR = 16 * STEP
PEAK = 10 ** (-3.2 / 20)         # the encoder overshoots a little; aim below -3 dBFS
rng = np.random.default_rng(1979)

NOTE_OFFSETS = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}


def midi(name):
    base = NOTE_OFFSETS[name[0]]
    rest = name[1:]
    if rest.startswith('#'):
        base += 1
        rest = rest[1:]
    elif rest.startswith('b'):
        base -= 1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + base


def hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def parse_pattern(text):
    """'E5 . . A5 - ...' with bars split by '|' -> [(start step, length in steps, midi note)]."""
    tokens = [t for bar in text.split('|') for t in bar.split()]
    notes = []
    current = None
    for i, token in enumerate(tokens + ['-']):
        if token == '.':
            continue
        if current is not None:
            notes.append((current[0], i - current[0], current[1]))
            current = None
        if token != '-':
            current = (i, midi(token))
    return notes


# --- voices ---------------------------------------------------------------

def envelope(n, attack, decay, sustain, release_at, release):
    t = np.arange(n) / RATE
    env = np.where(t < attack, t / attack, sustain + (1 - sustain) * np.exp(-(t - attack) / decay))
    after = t - release_at
    return env * np.where(after > 0, np.exp(-np.maximum(after, 0) / release), 1.0)


def phase_of(freq):
    return np.cumsum(freq / RATE)


def lead(note, seconds):
    n = int((seconds + 0.4) * RATE)
    t = np.arange(n) / RATE
    vibrato = 1 + 0.006 * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.18) * 4, 0, 1)
    ph = phase_of(hz(note) * vibrato)
    duty = 0.25 + 0.1 * np.sin(2 * np.pi * 0.7 * t)
    wave_ = np.where(ph % 1 < duty, 1.0, -1.0) * 0.7 + (2 * np.abs(2 * (ph % 1) - 1) - 1) * 0.3
    return wave_ * envelope(n, 0.004, 0.25, 0.6, seconds, 0.08)


def arp_note(note, seconds):
    n = int((seconds + 0.05) * RATE)
    ph = phase_of(np.full(n, hz(note)))
    return np.where(ph % 1 < 0.5, 1.0, -1.0) * envelope(n, 0.002, 0.05, 0.25, seconds, 0.02)


def bass(note, seconds):
    n = int((seconds + 0.06) * RATE)
    t = np.arange(n) / RATE
    ph = phase_of(np.full(n, hz(note)))
    saw = 2 * (ph % 1) - 1
    tri = 2 * np.abs(2 * (ph % 1) - 1) - 1
    bright = np.exp(-t / 0.07)
    return (saw * bright + tri * (1 - bright) * 1.2) * envelope(n, 0.003, 0.2, 0.7, seconds, 0.03)


def pad(notes, seconds):
    n = int((seconds + 0.5) * RATE)
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for k, note in enumerate(notes):
        for detune in (-0.004, 0.004):
            ph = phase_of(np.full(n, hz(note) * (1 + detune))) + k * 0.13
            out += 2 * np.abs(2 * (ph % 1) - 1) - 1
    swell = np.clip(t / 0.35, 0, 1)
    return out / (2 * len(notes)) * swell * np.where(t > seconds, np.exp(-(t - seconds) / 0.3), 1.0)


def kick():
    n = int(0.32 * RATE)
    t = np.arange(n) / RATE
    ph = phase_of(48 + 120 * np.exp(-t * 28))
    return np.sin(2 * np.pi * ph) * np.exp(-t * 9) + rng.standard_normal(n) * np.exp(-t * 400) * 0.3


def snare():
    n = int(0.25 * RATE)
    t = np.arange(n) / RATE
    noise = np.diff(rng.standard_normal(n + 1)) * 0.45
    return noise * np.exp(-t * 16) + np.sin(2 * np.pi * 185 * t) * np.exp(-t * 30) * 0.6


def hat(open_=False):
    n = int((0.2 if open_ else 0.06) * RATE)
    t = np.arange(n) / RATE
    noise = np.diff(np.diff(rng.standard_normal(n + 2))) * 0.25
    return noise * np.exp(-t * (14 if open_ else 70))


# --- the score --------------------------------------------------------------

CHORDS = {'Am': ['A3', 'C4', 'E4'], 'F': ['F3', 'A3', 'C4'], 'C': ['C4', 'E4', 'G4'], 'G': ['G3', 'B3', 'D4'],
          'Dm': ['D4', 'F4', 'A4'], 'E': ['E3', 'G#3', 'B3'], 'Em': ['E3', 'G3', 'B3']}
PROGRESSION_A = ['Am', 'F', 'C', 'G', 'Am', 'F', 'C', 'G']
PROGRESSION_B = ['Dm', 'Am', 'E', 'Am', 'F', 'G', 'Em', 'E']
PROGRESSION_BREAK = ['Am', 'F', 'Dm', 'E', 'Am', 'F', 'Dm', 'E']

MELODY_A = ('E5 . . . A5 . . . G5 . E5 . D5 . C5 . | D5 . . . C5 . A4 . . . C5 . D5 . . . | '
            'E5 . . . G5 . . . C6 . B5 . G5 . E5 . | D5 . . . . . . . B4 . . . D5 . . . | '
            'E5 . . . A5 . . . G5 . E5 . D5 . C5 . | D5 . . . C5 . A4 . . . F5 . E5 . D5 . | '
            'E5 . . . G5 . C6 . . . B5 . G5 . A5 . | A5 . . . . . . . - - - - E5 . G5 .')
MELODY_B = ('F5 . . . E5 . D5 . . . A4 . D5 . F5 . | E5 . . . . . C5 . . . A4 . . . . . | '
            'B4 . . . E5 . G#5 . . . B5 . G#5 . E5 . | A5 . . . . . . . E5 . . . C5 . . . | '
            'C6 . . . A5 . F5 . . . A5 . C6 . . . | B5 . . . G5 . D5 . . . G5 . B5 . . . | '
            'G5 . . . E5 . B4 . . . E5 . G5 . B5 . | G#5 . . . . . . . B5 . . . G#5 . E5 .')
MELODY_BREAK = ('A5 . . . . . . . . . . . - - - - | C6 . . . . . . . A5 . . . - - - - | '
                'D6 . . . . . . . . . . . F5 . . . | E5 . . . . . . . - - - - - - - - | '
                'A5 . . . . . . . . . . . - - - - | C6 . . . . . . . E6 . . . - - - - | '
                'F6 . . . . . . . D6 . . . . . . . | E6 . . . . . . . . . . . - - - -')

BASS_STEPS = [0, 2, 3, 6, 8, 10, 11, 14]          # syncopated sixteenths, octave up on odd hits
DRUMS = {
    'four': {'kick': [0, 4, 8, 12], 'snare': [4, 12], 'hat': [2, 6, 10, 14], 'open': [14]},
    'break': {'kick': [0, 6, 8, 11], 'snare': [4, 12, 15], 'hat': [0, 2, 4, 6, 8, 10, 12, 14], 'open': [6]},
    'hats': {'kick': [], 'snare': [], 'hat': [2, 6, 10, 14], 'open': []},
    'kick': {'kick': [0, 8], 'snare': [], 'hat': [2, 6, 10, 14], 'open': []},
    'fill': {'kick': [0, 4, 8], 'snare': [4, 8, 10, 12, 13, 14, 15], 'hat': [2, 6], 'open': []},
    'roll': {'kick': [0, 8], 'snare': list(range(0, 16, 2)), 'hat': [], 'open': []},
    'rush': {'kick': [0, 4, 8, 12], 'snare': list(range(16)), 'hat': [], 'open': []},
}

# (name, bars, chords, melody, drums per bar, arp on, bass on, lead volume)
SECTIONS = [
    ('intro', 8, PROGRESSION_A, None, ['hats'] * 4 + ['kick'] * 3 + ['fill'], True, 'late', 0),
    ('a', 16, PROGRESSION_A * 2, MELODY_A + ' | ' + MELODY_A, ['four'] * 7 + ['fill'] + ['four'] * 7 + ['fill'],
     True, True, 1.0),
    ('b', 16, PROGRESSION_B * 2, MELODY_B + ' | ' + MELODY_B, ['break'] * 7 + ['fill'] + ['break'] * 7 + ['fill'],
     True, True, 1.0),
    ('break', 8, PROGRESSION_BREAK, MELODY_BREAK, [None] * 4 + ['hats'] * 2 + ['roll', 'rush'], True, 'half', 0.8),
    ('a2', 16, PROGRESSION_A * 2, MELODY_A + ' | ' + MELODY_A, ['four'] * 7 + ['fill'] + ['four'] * 7 + ['fill'],
     True, True, 1.0),
    ('b2', 8, PROGRESSION_B, MELODY_B, ['break'] * 7 + ['fill'], True, True, 1.0),
    ('outro', 12, PROGRESSION_A + ['Am', 'F', 'Am', 'Am'], MELODY_A.rsplit('|', 4)[0],
     ['four'] * 4 + ['kick'] * 3 + [None] * 5, 'fade', 'end', 0.7),
]


class Mix:
    def __init__(self):
        self.left = np.zeros(LENGTH + 2 * RATE)
        self.right = np.zeros(LENGTH + 2 * RATE)

    def add(self, sound, at, gain, pan=0.0, left=None, right=None):
        end = min(at + len(sound), len(self.left))
        piece = sound[:end - at] * gain
        self.left[at:end] += piece * (1 - pan) / 2 * 2 ** 0.5
        self.right[at:end] += piece * (1 + pan) / 2 * 2 ** 0.5


def echo(signal, delay, feedback, repeats=6):
    """Ping-pong echo: returns (left, right) with the taps alternating sides."""
    left, right = np.zeros(len(signal)), np.zeros(len(signal))
    for k in range(1, repeats + 1):
        tap = np.zeros(len(signal))
        tap[delay * k:] = signal[:len(signal) - delay * k] * feedback ** k
        (right if k % 2 else left)[:] += tap
    return left, right


def render():
    mix = Mix()
    lead_track = np.zeros(len(mix.left))
    bar0 = 0
    drum_sounds = {'kick': kick(), 'snare': snare(), 'hat': hat(), 'open': hat(True)}
    for name, bars, chords, melody, drums, arp_on, bass_on, lead_gain in SECTIONS:
        start = bar0 * BAR
        for b in range(bars):
            at = start + b * BAR
            chord = [midi(n) for n in CHORDS[chords[b]]]
            # pad: a held chord; the last two bars hold one chord that rings out
            if not (name == 'outro' and b == bars - 1):
                held = 2 if name == 'outro' and b == bars - 2 else 1
                mix.add(pad(chord, held * BAR / RATE), at, 0.22 if name == 'break' else 0.16)
            # arpeggio up and down the chord, an octave above
            if arp_on and not (name == 'outro' and b >= bars - 2):
                fade = 1.0
                if arp_on == 'fade':
                    fade = max(0.0, 1 - b / (bars - 2))
                if name == 'intro':
                    fade = min(1.0, 0.6 + b * 0.06)
                tones = [chord[0] + 12, chord[1] + 12, chord[2] + 12, chord[0] + 24]
                order = tones + tones[-2:0:-1]
                for s in range(16):
                    mix.add(arp_note(order[s % len(order)], STEP / RATE * 0.8), at + s * STEP, 0.06 * fade, pan=0.45)
            # bass
            root = chord[0] - 12 if chord[0] >= midi('C4') else chord[0]
            root = root - 12
            if bass_on is True or (bass_on == 'late' and b >= 4) or (bass_on == 'end' and b < bars - 4):
                for k, s in enumerate(BASS_STEPS):
                    mix.add(bass(root + (12 if k % 2 else 0), STEP * 1.6 / RATE), at + s * STEP, 0.2)
            elif bass_on == 'half' or bass_on == 'end':
                steps = [0, 8] if bass_on == 'half' else ([0] if b < bars - 1 else [])
                for s in steps:
                    mix.add(bass(root, STEP * (7 if bass_on == 'half' else 30) / RATE), at + s * STEP, 0.2)
            # drums
            pattern = DRUMS.get(drums[b]) if drums[b] else None
            if pattern:
                for kind, steps in pattern.items():
                    for s in steps:
                        gain = {'kick': 0.4, 'snare': 0.28, 'hat': 0.12, 'open': 0.09}[kind]
                        if drums[b] == 'rush':
                            gain *= 0.4 + 0.6 * s / 15
                        pan = {'hat': 0.3, 'open': -0.3}.get(kind, 0.0)
                        mix.add(drum_sounds[kind], at + s * STEP, gain, pan)
        if melody:
            for step, length, note in parse_pattern(melody):
                sound = lead(note, length * STEP / RATE * 0.92)
                at = start + step * STEP
                end = min(at + len(sound), len(lead_track))
                lead_track[at:end] += sound[:end - at] * 0.24 * lead_gain
        bar0 += bars

    # the lead sits a little left, its echo bounces between the sides
    el, er = echo(lead_track, 3 * STEP, 0.38)
    mix.left += lead_track * 0.85 + el * 0.6
    mix.right += lead_track * 0.6 + er * 0.6

    stereo = np.stack([mix.left[:LENGTH], mix.right[:LENGTH]], axis=1)
    # soften the naive oscillators' top end a little
    kernel = np.hanning(7)
    kernel /= kernel.sum()
    stereo = np.stack([np.convolve(stereo[:, c], kernel, mode='same') for c in range(2)], axis=1)
    # fade the last second and a half so the file ends in silence
    tail = int(1.5 * RATE)
    stereo[-tail:] *= np.linspace(1, 0, tail)[:, None] ** 2
    stereo *= PEAK / np.max(np.abs(stereo))
    return np.round(stereo * 32767).astype('<i2')


def main(path):
    pcm = render()
    with wave.open(path, 'wb') as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())


if __name__ == '__main__':
    main(sys.argv[1])

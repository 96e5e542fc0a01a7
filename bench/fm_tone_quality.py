"""Signal-to-noise ratio and stereo separation of a known tone in recorded stereo sound, the
same measure for every receiver: a least-squares sine fit over whole periods after the first
second, everything else counted as noise."""

import numpy as np

SETTLING_SECONDS = 1.0


def fit_tone(samples, hz, rate):
    """Amplitude of the tone, and the power of what is not it."""
    n = int(int(len(samples) * hz / rate) * rate / hz)
    x = samples[:n].astype(np.float64)
    phase = 2 * np.pi * hz * np.arange(n) / rate
    c = 2 * np.dot(x, np.cos(phase)) / n
    s = 2 * np.dot(x, np.sin(phase)) / n
    residual = x - x.mean() - c * np.cos(phase) - s * np.sin(phase)
    return np.hypot(c, s), np.mean(residual ** 2)


def tone_quality(left, right, rate, hz, separation):
    """(SNR dB of the tone on the left, its separation from the right in dB or None)."""
    skip = int(SETTLING_SECONDS * rate)
    left, right = left[skip:], right[skip:]
    amplitude, noise = fit_tone(left, hz, rate)
    snr = 10 * np.log10(amplitude ** 2 / 2 / max(noise, 1e-30))
    if not separation:
        return snr, None
    leak, _ = fit_tone(right, hz, rate)
    return snr, 20 * np.log10(amplitude / max(leak, 1e-30))

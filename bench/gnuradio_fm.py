"""GNU Radio's stock stereo FM receiver on the recordings of bench/fm_recordings.

   python3 gnuradio_fm.py DIR

For each recording in DIR/conditions.tsv: the wanted station shifted to 0 Hz, low-passed and
decimated to a rate analog.wfm_rcv_pll takes, demodulated into DIR/NAME.gnuradio.{left,right}.f32.
Prints name, CPU seconds per second of signal, audio rate.
"""

import sys
import time

from gnuradio import analog, blocks, filter, gr
from gnuradio.filter import firdes

# Device rate: (channel decimation, audio decimation), for about 250 kS/s into the receiver.
DECIMATIONS = {2.4e6: (10, 5), 1.024e6: (4, 4), 2.048e6: (8, 4), 3.2e6: (12, 5)}
DEEMPHASIS = 50e-6  # as the recordings are pre-emphasised
SAMPLE_BYTES = 8


def receiver(source, rate, offset, left, right):
    channel_decimation, audio_decimation = DECIMATIONS[rate]
    demod_rate = rate / channel_decimation
    tb = gr.top_block()
    # A 200 kHz channel, as in GNU Radio's own broadcast FM examples.
    taps = firdes.low_pass(1.0, rate, 100e3, 25e3)
    channel = filter.freq_xlating_fir_filter_ccf(channel_decimation, taps, offset, rate)
    demod = analog.wfm_rcv_pll(demod_rate, audio_decimation, DEEMPHASIS)
    tb.connect(blocks.file_source(SAMPLE_BYTES, source, False), channel, demod)
    tb.connect((demod, 0), blocks.file_sink(4, left))
    tb.connect((demod, 1), blocks.file_sink(4, right))
    return tb, demod_rate / audio_decimation


def main(folder):
    with open(f"{folder}/conditions.tsv") as conditions:
        for line in conditions:
            name, rate, offset = line.split("\t")[:3]
            rate = float(rate)
            source = f"{folder}/{name}.cf32"
            tb, audio_rate = receiver(source, rate, float(offset),
                                      f"{folder}/{name}.gnuradio.left.f32",
                                      f"{folder}/{name}.gnuradio.right.f32")
            start = time.process_time()  # every thread of the process
            tb.run()
            cpu = time.process_time() - start
            with open(source, "rb") as f:
                seconds = f.seek(0, 2) / SAMPLE_BYTES / rate
            print(f"{name}\t{cpu / seconds:.5f}\t{audio_rate:g}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1])

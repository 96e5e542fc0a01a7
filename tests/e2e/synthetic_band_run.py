"""kxtune on the synthetic band (KXTUNE_CARD=virtual-sdr) with an X server, a session bus and a
sound server of its own, all ended with the test."""

from desktop_test import SessionBus
from station_strip_test import SoundServer
from xsession import Tuner, XServer


class SyntheticBandRun:
    """`environment` reaches the bus and the sound server, for the tools a test runs beside the
    tuner; `extra` adds variables for the tuner alone."""

    def __init__(self, test, binary, stations, config_home=None, extra=None):
        self.x = XServer().__enter__()
        test.addCleanup(self.x.__exit__, None, None, None)
        self.bus = SessionBus()
        test.addCleanup(self.bus.close)
        self.sound = SoundServer().__enter__()
        test.addCleanup(self.sound.__exit__, None, None, None)
        self.environment = {**self.bus.environment, **self.sound.environment}
        self.tuner = Tuner(binary, x_server=self.x, stations=stations, config_home=config_home,
                           environment={**self.environment, "KXTUNE_CARD": "virtual-sdr",
                                        **(extra or {})})
        test.addCleanup(self.tuner.cleanup)

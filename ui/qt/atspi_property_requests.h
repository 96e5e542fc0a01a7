#pragma once

// Answers the AT-SPI property requests that Qt 6.4's own adaptor cannot: Properties.GetAll
// (which it reads past the end of the arguments for, and crashes on, as Accerciser sends it
// to every object) and the Value interface's Text, which carries the slider's "level 2 of 3".
// Install once, before the accessibility bus is used.
void installAtSpiPropertyAnswers();

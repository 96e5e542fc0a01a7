#include <cstdio>

#include "card/port_backends.h"
#include "card/radio_card.h"

int main(int argc, char**) {
    std::unique_ptr<PortDriver> driver = choosePortDriver(PortEnvironment::fromProcess());
    RadioCard card(*driver);
    std::string problem = card.openCard(argc == 1 ? PRIMARY_BASE_PORT : ALTERNATE_BASE_PORT);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    card.closeCard();
    return 0;
}

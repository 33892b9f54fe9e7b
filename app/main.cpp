// main.cpp - the qarn executable.
#include "core/startup.h"

int main(int argc, char **argv)
{
    return emulator_main(argc, argv) < 0 ? 255 : 0;
}

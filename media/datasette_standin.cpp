// datasette_standin.cpp - the datasette's lines, until the datasette exists
// (see datasette.h).

#include "media/datasette.h"

int datasette_motor_on = 0;
int datasette_write_level = 8;

void datasette_motor_line(int motor_bit, int on)
{
    datasette_motor_on = on;
}

void datasette_write_edge(int level)
{
    datasette_write_level = level;
}

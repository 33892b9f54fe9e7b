// datasette.h - the datasette, as the processor port reaches it.
//
// The port's motor output and cassette write line. The datasette itself
// (tape images, the play key, pulses) is not built yet: until it is, the
// lines are only remembered.
#pragma once

// The port's motor bit changed: motor_bit is the bit as driven ($20 or 0),
// on is 1 when the port drives it to 0 (the motor runs).
void datasette_motor_line(int motor_bit, int on);
// The port's write line changed; level is 8 or 0.
void datasette_write_edge(int level);

// What the lines last showed (the motor starts off, the write line high).
extern int datasette_motor_on;
extern int datasette_write_level;

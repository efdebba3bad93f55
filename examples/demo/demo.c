/* demo: the program of the bundled demonstration project. A main loop that calls two small
 * functions and keeps two globals up to date, so stepping, the call stack and the watched
 * values all have something to show. Runs for ever on the simulated SIM-M3-256K board and on
 * QEMU's lm3s6965evb alike; it touches no peripheral. */
#include <stdint.h>

#define NOINLINE __attribute__((noinline))

volatile uint32_t g_ticks; /* passes of the main loop */
int g_total;               /* sum of the squares so far */

static NOINLINE int square(int x) {
  return x * x;
}

static NOINLINE void accumulate(int step) {
  int sq = square(step);
  g_total += sq;
}

int main(void) {
  int step = 1;
  for (;;) {
    accumulate(step);
    g_ticks++;
    step = step < 8 ? step + 1 : 1;
  }
}

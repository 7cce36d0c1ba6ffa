/* The floor for the busy beaver workload: the 5-state champion run by a plain loop over
 * its transition table on a 2-symbol array tape. Prints "STEPS ONES". */
#include <stdio.h>
#include <string.h>

/* The champion uses about 12,300 cells; the head starts in the middle. */
#define TAPE_CELLS (1 << 16)
enum { A, B, C, D, E, H };

typedef struct {
  unsigned char write;
  signed char move;
  unsigned char next;
} Action;

static const Action TABLE[5][2] = {
    {{1, +1, B}, {1, -1, C}}, /* A */
    {{1, +1, C}, {1, +1, B}}, /* B */
    {{1, +1, D}, {0, -1, E}}, /* C */
    {{1, -1, A}, {1, -1, D}}, /* D */
    {{1, +1, H}, {0, -1, A}}, /* E */
};

static unsigned char tape[TAPE_CELLS];

int main(void) {
  long position = TAPE_CELLS / 2;
  unsigned state = A;
  unsigned long long steps = 0;
  while (state != H) {
    if (position < 0 || position >= TAPE_CELLS) {
      fprintf(stderr, "bb5: the head left the tape after %llu steps\n", steps);
      return 1;
    }
    const Action* action = &TABLE[state][tape[position]];
    tape[position] = action->write;
    position += action->move;
    state = action->next;
    ++steps;
  }
  unsigned long ones = 0;
  for (long i = 0; i < TAPE_CELLS; ++i) ones += tape[i];
  printf("%llu %lu\n", steps, ones);
  return 0;
}

/* Counts the bytes of standard input and hashes them, with the date-and-time lines of the
 * start and finish banners and the line numbers of message lines masked (they follow the
 * source), so that two runs of one workload, or two builds, compare equal.
 * Prints "BYTES HASH". Reads a pipe at several GB/s: four independent multiply-xor lanes
 * over 8-byte words, no per-byte work outside the first and last lines. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The banner date lines, and the warning of a run cut short, lie within this many lines of
 * either end of the output. */
#define EDGE_LINES 60
/* Bytes held back unhashed, so that the last lines can still be masked at the end. */
#define TAIL_WINDOW (1 << 16)
/* Reads of this size keep the bytes in the cache until they are hashed. */
#define READ_BYTES (1 << 17)
#define BUFFER_BYTES (1 << 23)
/* A banner date line: a tab, "# " and the 24-character text Www Mmm dd hh:mm:ss yyyy. */
#define DATE_LINE_LENGTH 27

static const uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;

typedef struct {
  uint64_t lane[4];
  uint64_t bytes;
} Hash;

static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

static uint64_t mix(uint64_t h, uint64_t w) { return rotl((h ^ w) * MULTIPLIER, 29); }

/* Hashes n bytes; n is a multiple of 32 except for the very last call. */
static void hash_bytes(Hash* h, const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    memcpy(w, p + i, 32);
    for (int k = 0; k < 4; ++k) h->lane[k] = mix(h->lane[k], w[k]);
  }
  if (i < n) {
    uint64_t w[4] = {0, 0, 0, 0};
    memcpy(w, p + i, n - i);
    for (int k = 0; k < 4; ++k) h->lane[k] = mix(h->lane[k], w[k]);
  }
  h->bytes += n;
}

static uint64_t finish(const Hash* h) {
  uint64_t r = h->bytes * MULTIPLIER;
  for (int k = 0; k < 4; ++k) r = mix(r, h->lane[k]);
  return r ^ (r >> 31);
}

static int is_date_line(const unsigned char* line, size_t length) {
  return length == DATE_LINE_LENGTH && line[0] == '\t' && line[1] == '#' && line[2] == ' ' &&
         line[3 + 13] == ':' && line[3 + 16] == ':';
}

/* A message line: "[ ", the source in 12 characters, ", ", the line number in 3 or more,
 * " ] ". Its line number starts at MESSAGE_NUMBER_START. */
#define MESSAGE_NUMBER_START 16
static size_t message_number_length(const unsigned char* line, size_t length) {
  if (length < MESSAGE_NUMBER_START + 5 || line[0] != '[' || line[1] != ' ' || line[14] != ',') {
    return 0;
  }
  size_t n = 0;
  while (MESSAGE_NUMBER_START + n < length && line[MESSAGE_NUMBER_START + n] != ']') ++n;
  return n;
}

/* Masks the date lines and message line numbers among the complete lines of [begin, end). */
static void mask_lines(unsigned char* begin, unsigned char* end) {
  unsigned char* line = begin;
  while (line < end) {
    unsigned char* newline = memchr(line, '\n', (size_t)(end - line));
    if (newline == NULL) return;
    const size_t length = (size_t)(newline - line);
    if (is_date_line(line, length)) memset(line + 3, 'X', 24);
    const size_t number = message_number_length(line, length);
    if (number > 0) memset(line + MESSAGE_NUMBER_START, '#', number);
    line = newline + 1;
  }
}

/* The end of the first EDGE_LINES lines of [begin, end), or end. */
static unsigned char* after_first_lines(unsigned char* begin, unsigned char* end) {
  unsigned char* p = begin;
  for (int k = 0; k < EDGE_LINES && p < end; ++k) {
    unsigned char* newline = memchr(p, '\n', (size_t)(end - p));
    if (newline == NULL) return end;
    p = newline + 1;
  }
  return p;
}

/* The start of the last EDGE_LINES lines of [begin, end), or begin. */
static unsigned char* before_last_lines(unsigned char* begin, unsigned char* end) {
  unsigned char* p = end;
  for (int k = 0; k <= EDGE_LINES && p > begin; ++k) {
    unsigned char* newline = memrchr(begin, '\n', (size_t)(p - begin));
    if (newline == NULL) return begin;
    if (k == EDGE_LINES) return newline + 1;
    p = newline;
  }
  return begin;
}

int main(void) {
  fcntl(0, F_SETPIPE_SZ, 1 << 20); /* a 1 MiB pipe lets the writer put a whole buffer at once */
  unsigned char* buffer = malloc(BUFFER_BYTES);
  if (buffer == NULL) return 2;
  Hash h = {{1, 2, 3, 4}, 0};
  size_t hashed = 0; /* buffer[0, hashed) is done, buffer[hashed, held) is waiting */
  size_t held = 0;
  int head_masked = 0;
  for (;;) {
    if (BUFFER_BYTES - held < READ_BYTES) {
      memmove(buffer, buffer + hashed, held - hashed);
      held -= hashed;
      hashed = 0;
    }
    ssize_t got = read(0, buffer + held, READ_BYTES);
    if (got < 0) {
      perror("outsum: read");
      return 2;
    }
    held += (size_t)got;
    int at_end = got == 0;
    if (!head_masked) {
      unsigned char* head_end = after_first_lines(buffer, buffer + held);
      if (!at_end && head_end == buffer + held && held < TAIL_WINDOW) continue;
      mask_lines(buffer, head_end);
      head_masked = 1;
    }
    if (at_end) break;
    /* Hash while the bytes just read are still in the cache, keeping the tail window. */
    if (held - hashed > TAIL_WINDOW + 32) {
      size_t ready = (held - hashed - TAIL_WINDOW) & ~(size_t)31;
      hash_bytes(&h, buffer + hashed, ready);
      hashed += ready;
    }
  }
  mask_lines(before_last_lines(buffer + hashed, buffer + held), buffer + held);
  hash_bytes(&h, buffer + hashed, held - hashed);
  printf("%llu %016llx\n", (unsigned long long)h.bytes, (unsigned long long)finish(&h));
  return 0;
}

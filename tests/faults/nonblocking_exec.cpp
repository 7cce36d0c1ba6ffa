// Puts standard output in non-blocking mode, as another program sharing the pipe might,
// then runs the given command on it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: nonblocking_exec COMMAND [ARG ...]\n", stderr);
    return 2;
  }
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) < 0) {
    std::perror("fcntl");
    return 2;
  }
  execv(argv[1], argv + 1);
  std::perror("execv");
  return 2;
}

// kvr-fetch: downloads one file with the installer's download controller.
#include <cstdio>

int main() {
  std::fprintf(stderr, "kvr-fetch: the transfer engine is not built yet\n");
  return 2;
}

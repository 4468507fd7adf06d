#include <cstdio>

int main() {
  std::puts("lumenfold_photographer: the desktop shell is not built yet; the core library is.");
  return 0;
}

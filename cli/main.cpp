#include <cstdio>

int main() {
    std::puts("Usage: mirovant-cli capacity|encode|decode ...");
    return 0;
}

#include <cstdio>
int main() { std::puts("ktvctl"); return 0; }

// Program entry: placeholder until the start-up sequence is built.
int main() { return 0; }

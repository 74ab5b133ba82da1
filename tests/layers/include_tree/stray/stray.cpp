// A source in a folder without a row.

int Stray() {
  return 0;
}

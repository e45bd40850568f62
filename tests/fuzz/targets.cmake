# One line per parser of outside bytes:
#   velisk_fuzz(NAME <name> SOURCES fuzz/fuzz_<name>.cpp)

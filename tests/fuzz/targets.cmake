# One line per parser of outside bytes:
#   velisk_fuzz(NAME <name> SOURCES fuzz/fuzz_<name>.cpp)
velisk_fuzz(NAME settings_ini SOURCES fuzz/fuzz_settings_ini.cpp)
velisk_fuzz(NAME utf8 SOURCES fuzz/fuzz_utf8.cpp)
velisk_fuzz(NAME storage_desc SOURCES fuzz/fuzz_storage_desc.cpp)
velisk_fuzz(NAME xcf SOURCES fuzz/fuzz_xcf.cpp)
velisk_fuzz(NAME dib SOURCES fuzz/fuzz_dib.cpp)

// A library that loads but is not zentyl-cli's Qt module: it lacks that module's entry.
extern "C" int zentyl_test_foreign_module();

extern "C" int zentyl_test_foreign_module() {
    return 1;
}

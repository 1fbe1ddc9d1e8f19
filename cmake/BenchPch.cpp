// Compiles the benchmark programs' shared precompiled header once.

// Compiles to nothing: the target built from this file owns the precompiled header that the test
// programs share (tests/TestBuild.cmake).

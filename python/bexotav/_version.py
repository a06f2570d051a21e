"""The package's version: the library's, project() in CMakeLists.txt (the
build checks that the two agree)."""

__version__ = "1.1.0"

"""The wheel's tag. The package is Python alone (ctypes), so any Python 3
can use it; a wheel that carries the native library (scripts/package puts it
beside the module and names the platform with --plat-name) is tagged
py3-none-<platform> and installs into platlib. Without a library it is the
plain py3-none-any wheel of a pure package."""

import os

from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel

LIBRARIES = ("libBexoTavRingBuffer.so.1", "BexoTavRingBuffer.dll")


def bundled():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bexotav")
    return [name for name in LIBRARIES if os.path.isfile(os.path.join(here, name))]


class WithLibrary(Distribution):
    """The native library makes it a platform's: it installs into platlib."""

    def has_ext_modules(self):
        return bool(bundled())


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        super().finalize_options()
        if bundled() and not self.plat_name_supplied:
            raise SystemExit("a wheel with the native library needs --plat-name")

    def get_tag(self):
        if bundled():
            return "py3", "none", self.plat_name.replace("-", "_").replace(".", "_")
        return super().get_tag()


setup(distclass=WithLibrary, cmdclass={"bdist_wheel": PlatformWheel})

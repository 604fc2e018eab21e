#!/usr/bin/python3
"""Reads a release's .buildinfo with Debian's own parser (python3-debian's
deb822.BuildInfo) and checks what Debian's tools would take from it: every
field deb-buildinfo(5) requires, each file of the release in each list of
checksums with its right checksum and size, the architectures of what was
built and no other (those of the .deb files, as dpkg-deb reads them, and
source only beside a Debian source package, a .dsc), the packages Debian
lists in every build among Installed-Build-Depends (every Essential package
installed here, where the .buildinfo was made, build-essential, and the
programs that make the archive), each with an exact version, and the
environment as a mapping. Prints what it read; exits with 1 and says what
is wrong otherwise.

Usage: read_buildinfo.py BUILDINFO DIST_DIR
  DIST_DIR: the folder of the files the .buildinfo lists (the release)
"""

import hashlib
import os
import subprocess
import sys

from debian import deb822

REQUIRED = ['Format', 'Source', 'Binary', 'Architecture', 'Version', 'Checksums-Md5',
            'Checksums-Sha1', 'Checksums-Sha256', 'Build-Architecture',
            'Installed-Build-Depends']
# What Debian's build always has: build-essential, and Essential packages
# whose programs make the release's archive and checksums.
ALWAYS_INSTALLED = ['build-essential', 'coreutils', 'findutils', 'sed', 'grep', 'mawk', 'bash',
                    'dpkg', 'tar', 'gzip']
ALGORITHMS = {'Checksums-Md5': 'md5', 'Checksums-Sha1': 'sha1', 'Checksums-Sha256': 'sha256'}


def essential_installed():
    """The Essential packages installed here, with their versions."""
    lines = subprocess.run(['dpkg-query', '-W', '-f=${Package}\t${Essential}\t'
                            '${db:Status-Status}\t${Version}\n'],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    fields = [line.split('\t') for line in lines]
    return {name: version for name, essential, status, version in fields
            if essential == 'yes' and status == 'installed'}


def problems_of(info, dist):
    """What is wrong with the parsed .buildinfo INFO for the files in DIST."""
    problems = [f'no field {field}' for field in REQUIRED if field not in info]
    if problems:
        return problems
    released = sorted(name for name in os.listdir(dist)
                      if name != 'SHA256SUMS' and not name.endswith('.buildinfo'))
    for field, algorithm in ALGORITHMS.items():
        entries = info[field]
        listed = sorted(entry['name'] for entry in entries)
        if listed != released:
            problems.append(f'{field} lists {listed}, the release holds {released}')
        for entry in entries:
            path = os.path.join(dist, entry['name'])
            if not os.path.isfile(path):
                continue
            with open(path, 'rb') as file:
                data = file.read()
            if entry[algorithm] != hashlib.new(algorithm, data).hexdigest():
                problems.append(f'{field}: wrong checksum for {entry["name"]}')
            if int(entry['size']) != len(data):
                problems.append(f'{field}: wrong size for {entry["name"]}')
    installed = {}
    for relation in info.relations['installed-build-depends']:
        package = relation[0]
        if len(relation) != 1 or package['version'] is None or package['version'][0] != '=':
            problems.append(f'Installed-Build-Depends: {package["name"]} has no exact version')
        else:
            installed[package['name']] = package['version'][1]
    problems += [f'Installed-Build-Depends lacks {name}'
                 for name in ALWAYS_INSTALLED if name not in installed]
    problems += [f'Installed-Build-Depends lacks Essential {name} (= {version})'
                 for name, version in essential_installed().items()
                 if installed.get(name) != version]
    built = sorted({subprocess.run(['dpkg-deb', '--field', os.path.join(dist, name),
                                    'Architecture'],
                                   check=True, capture_output=True, text=True).stdout.strip()
                    for name in released if name.endswith('.deb')})
    if any(name.endswith('.dsc') for name in released):
        built.insert(0, 'source')
    if info['Architecture'].split() != built:
        problems.append(f'Architecture is "{info["Architecture"]}", where what was built is'
                        f' "{" ".join(built)}"')
    if 'SOURCE_DATE_EPOCH' not in info.get_environment():
        problems.append('Environment has no SOURCE_DATE_EPOCH')
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: read_buildinfo.py BUILDINFO DIST_DIR')
    with open(sys.argv[1], encoding='utf-8') as file:
        info = deb822.BuildInfo(file)
    problems = problems_of(info, sys.argv[2])
    if problems:
        print('\n'.join(f'{sys.argv[1]}: {problem}' for problem in problems), file=sys.stderr)
        sys.exit(1)
    print(f'deb822.BuildInfo read {len(info)} fields: {", ".join(info.keys())}')
    print(f'  {info.get_source()[0]} {info.get_version()}, binary {" ".join(info.get_binary())},'
          f' architectures {" ".join(info.get_architecture())}')
    for field in ALGORITHMS:
        print(f'  {field}: {", ".join(entry["name"] for entry in info[field])}')
    print(f'  Installed-Build-Depends: {len(info.relations["installed-build-depends"])} packages,'
          f' each with its version')
    print(f'  Environment: {info.get_environment()}')


if __name__ == '__main__':
    main()

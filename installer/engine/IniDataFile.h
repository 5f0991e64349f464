// The install record: an INI file of what an install ran and linked, read
// back by a later install to remove it again. Held in a property tree whose
// paths use "|" as separator, so that a key holding dots (a link path) stays
// one key.
#pragma once

#include <list>
#include <string>

#include <boost/property_tree/ptree.hpp>

class IniDataFile {
 public:
  // False when the file does not exist or cannot be read (the tree is then
  // left as it was).
  bool LoadIni(const std::wstring& path);
  // Writes the whole tree, creating the file's directory when missing.
  bool SaveIni(const std::wstring& path);
  // Puts value at section|key; an equal key gets the new value.
  void SetValue(const std::wstring& key, const std::wstring& value);
  // One "key=value" text per key of the section, in tree order.
  std::list<std::wstring> GetSectionEntries(const std::wstring& sectionName) const;

  void SetSection(const std::wstring& name) { section = name; }
  const std::wstring& GetSection() const { return section; }

 private:
  std::wstring section;
  boost::property_tree::ptree tree;
};

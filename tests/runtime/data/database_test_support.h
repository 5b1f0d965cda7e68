// Small builders and a report recorder shared by the database tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/database_model.h"
#include "runtime/data/database_reports.h"

namespace database_test {

struct Report {
  std::string line1, line2, line3;
};

// Records the database reports and message boxes while alive.
class ReportRecorder {
 public:
  ReportRecorder() {
    reports().clear();
    boxes().clear();
    SetDatabaseReportObserver(&OnReport);
    SetDatabaseMessageBoxObserver(&OnBox);
  }
  ~ReportRecorder() {
    SetDatabaseReportObserver(nullptr);
    SetDatabaseMessageBoxObserver(nullptr);
  }
  static std::vector<Report>& reports() {
    static std::vector<Report> list;
    return list;
  }
  static std::vector<Report>& boxes() {
    static std::vector<Report> list;
    return list;
  }

 private:
  static void OnReport(const std::string& a, const std::string& b, const std::string& c) {
    reports().push_back({a, b, c});
  }
  static void OnBox(const std::string& caption, const std::string& text) { boxes().push_back({caption, text, ""}); }
};

// A type with the given item codes, initial values and item names; `rows` rows in step with the codes, each
// integer slot holding 10 * row + slot and each string slot "r<row>s<slot>"; data names "name<row>".
inline void AddType(Game_Database& database, const std::vector<int32_t>& codes, int32_t rows,
                    const std::vector<int32_t>& initialValues = {}, const std::string& typeName = "") {
  Game_DatabaseTable table;
  table.itemCodes = codes;
  table.rows.Clear();
  Game_DatabaseType definition;
  definition.name = typeName;
  definition.itemNames.clear();
  for (size_t i = 0; i < codes.size(); ++i) definition.itemNames.push_back("item" + std::to_string(i));
  definition.itemInitialValues = initialValues;
  definition.itemInitialValues.resize(codes.size(), 0);
  definition.itemOptionTexts.assign(codes.size(), "");
  definition.itemOptionLists.assign(codes.size(), {});
  definition.itemOptionValues.assign(codes.size(), {});
  definition.dataNames.clear();
  const int32_t nInt = table.CountIntItems();
  const int32_t nStr = table.CountStringItems();
  for (int32_t r = 0; r < rows; ++r) {
    Game_DatabaseRow row({}, {});
    for (int32_t s = 0; s < nInt; ++s) row.intValues.push_back(10 * r + s);
    for (int32_t s = 0; s < nStr; ++s) row.stringValues.push_back("r" + std::to_string(r) + "s" + std::to_string(s));
    table.rows.Append(row);
    definition.dataNames.push_back("name" + std::to_string(r));
  }
  database.tables.push_back(std::move(table));
  database.types.push_back(std::move(definition));
}

}  // namespace database_test

#include "play/context.h"

namespace morvek {

Database Context::db() {
  return Database{files(), config.DatabasePath.text(),
                  [this](PlayerRecord& rec) { InitPlayerRecord(*this, rec); }};
}

}  // namespace morvek

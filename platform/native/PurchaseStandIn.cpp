#include "platform/native/PurchaseStandIn.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "platform/core/Json.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/NativeDialog.h"
#include "platform/native/StoreKitErrorEvent.h"
#include "platform/native/StoreKitEvent.h"
#include "platform/storage/SharedFile.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"

namespace native::storekit {

using flash::Value;
using Outcome = NativeExtensions::Settings::Outcome;

namespace {

std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::filesystem::path accountFile() {
  return flash::storage::DataDirectory::get() / PurchaseStandIn::ACCOUNT_FILE;
}

// The store's sheet is above everything the application shows, web pages
// included: it hears the back key first.
constexpr int kSheetKeyPriority = 2;

std::shared_ptr<flash::desktop::NativeApplication> application() {
  return flash::desktop::NativeApplication::nativeApplication();
}

}  // namespace

PurchaseStandIn::PurchaseStandIn(std::string id, NativeExtensions::Settings settings)
    : NativeExtension(std::move(id), std::move(settings)) {}

PurchaseStandIn::~PurchaseStandIn() { takeDown(); }

void PurchaseStandIn::takeDown() {
  if (productView_) productView_->hide();
  productView_.reset();
  application()->removeEventListener(flash::events::KeyboardEvent::KEY_DOWN,
                                     flash::events::Listener(this, &PurchaseStandIn::onKeyDown));
}

void PurchaseStandIn::onKeyDown(flash::events::KeyboardEvent& event) {
  if (event.keyCode != flash::ui::Keyboard::BACK || !productView_ || !productView_->shown()) return;
  // As the store's sheet on a device: the back key closes it, and only that.
  event.preventDefault();
  event.stopImmediatePropagation();
  takeDown();
}

std::optional<std::vector<std::string>> PurchaseStandIn::parseAccount(std::string_view text) {
  Value doc;
  try {
    doc = flash::json::parse(text);
  } catch (...) {
    return std::nullopt;
  }
  const Value list = doc.isObject() ? doc.get("owned") : Value();
  if (!list.isArray()) return std::nullopt;
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < list.length(); ++i) {
    const Value id = list.at(i);
    if (!id.isString() || id.asString().empty()) return std::nullopt;
    if (seen.insert(id.asString()).second) ids.push_back(id.asString());
  }
  return ids;
}

namespace {

// The account's ids as its file holds them (a file that cannot be used is
// moved aside first, and the account starts afresh).
std::vector<std::string> accountInFile() {
  const std::filesystem::path file = accountFile();
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file, ec);
  if (!std::filesystem::exists(status)) return {};
  std::string why;
  std::optional<std::vector<std::string>> ids;
  if (!std::filesystem::is_regular_file(status)) {
    why = "is not a regular file";
  } else if (const auto size = std::filesystem::file_size(file, ec);
             !ec && size > PurchaseStandIn::kMaxAccountBytes) {
    why = "is larger than " + std::to_string(PurchaseStandIn::kMaxAccountBytes) + " bytes";
  } else if (auto bytes = flash::storage::readFile(file, PurchaseStandIn::kMaxAccountBytes); !bytes) {
    why = "cannot be read";
  } else if (!(ids = PurchaseStandIn::parseAccount(
                   std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))) {
    why = "is not a store account ({\"owned\": [product ids]})";
  }
  if (!ids) {
    flash::storage::setAside(file, "the store account", why + "; the account starts afresh");
    return {};
  }
  return *ids;
}

// Each id of the waiting purchases that `ids` lacks, added at its end. A
// record that is not an account document is moved aside and reported.
void addWaiting(std::vector<std::string>& ids, const std::vector<flash::storage::PendingChange>& changes) {
  for (const auto& change : changes) {
    const std::string_view text(reinterpret_cast<const char*>(change.data.data()), change.data.size());
    const auto bought = PurchaseStandIn::parseAccount(text);
    if (!bought) {
      flash::storage::setAside(change.record, "the waiting store purchase", "is not a store account document");
      continue;
    }
    for (const auto& id : *bought)
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
}

// The account, which copies of the program on one data folder change
// together: a purchase waits beside it until it is folded in under its lock.
flash::storage::SharedFile sharedAccount() {
  return flash::storage::SharedFile(accountFile(), [](const std::vector<flash::storage::PendingChange>& changes) {
    auto ids = accountInFile();
    addWaiting(ids, changes);
    const std::string text = dump({{"owned", ids}}) + "\n";
    flash::storage::writeFileAtomic(accountFile(), std::vector<uint8_t>(text.begin(), text.end()));
  });
}

}  // namespace

std::vector<std::string> PurchaseStandIn::owned() const {
  // The waiting purchases first: one folded by the time the file is read is in it.
  const auto waiting = sharedAccount().pending();
  auto ids = accountInFile();
  addWaiting(ids, waiting);
  return ids;
}

void PurchaseStandIn::own(const std::string& id) {
  try {
    // Kept beside the account at once, made in it under its lock.
    const std::string text = dump({{"owned", {id}}}) + "\n";
    sharedAccount().change(std::vector<uint8_t>(text.begin(), text.end()));
  } catch (...) {
    // Reported by the storage layer; the purchase itself went through.
  }
}

const NativeExtensions::Settings::Product* PurchaseStandIn::product(const std::string& id) const {
  for (const auto& p : settings().products)
    if (p.id == id) return &p;
  return nullptr;
}

void PurchaseStandIn::answer(const std::string& code, const std::string& level) {
  after(settings().fillMs, [this, code, level] {
    if (auto c = context_.lock()) c->deliverStatusEvent(code, level);
  });
}

Value PurchaseStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                            const flash::ValueList& args) {
  const bool known = name == "isSupported" || name == "create" || name == "isStoreKitAvailable" ||
                     name == "loadProductDetails" || name == "purchaseProduct" || name == "restoreTransactions" ||
                     name == "isProductViewAvailable" || name == "displayProductView";
  if (!known) noSuchFunction(name);
  if (name == "isSupported" || name == "isStoreKitAvailable" || name == "isProductViewAvailable")
    return Value(scripted());
  if (!scripted() || name == "create") return Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();
  if (!accountFinished_) {
    // What an earlier run bought and could not write into the account
    // before it ended (another copy of the program kept its lock) is made now.
    accountFinished_ = true;
    try {
      sharedAccount().finish();
    } catch (...) {
    }
  }

  if (name == "displayProductView") {
    const std::string appId = args.empty() || args[0].isNullish() ? std::string() : args[0].toString();
    // One page at a time: a second replaces the first.
    takeDown();
    productView_ = std::make_shared<NativeDialog>("App Store", "The store page of the app with the id " + appId + ".",
                                                  "Close");
    productView_->setName(PRODUCT_VIEW_NAME);
    productView_->onChoose = [this](const std::string&) { takeDown(); };
    productView_->show();
    application()->addEventListener(flash::events::KeyboardEvent::KEY_DOWN,
                                    flash::events::Listener(this, &PurchaseStandIn::onKeyDown), false,
                                    kSheetKeyPriority);
    return Value();
  }

  if (name == "loadProductDetails") {
    if (settings().products.empty()) {
      answer(StoreKitErrorEvent::PRODUCT_DETAILS_FAILED, "{}");
      return Value();
    }
    nlohmann::json products = nlohmann::json::array();
    const Value ids = args.empty() ? Value::null() : args[0];
    for (size_t i = 0; ids.isArray() && i < ids.length(); ++i)
      if (const auto* p = product(ids.at(i).toString()))
        products.push_back(
            {{"productId", p->id}, {"title", p->title}, {"description", p->description}, {"localizedPrice", p->price}});
    answer(StoreKitEvent::PRODUCT_DETAILS_LOADED, dump({{"products", products}}));
    return Value();
  }
  if (name == "purchaseProduct") {
    const std::string id = args.empty() || args[0].isNullish() ? std::string() : args[0].toString();
    const std::string level = dump({{"productId", id}});
    const auto* p = product(id);
    if (!p) {
      answer(StoreKitErrorEvent::PURCHASE_FAILED, level);
      return Value();
    }
    const bool consumable = p->consumable;
    // The purchase goes through `delayMs` from now.
    const auto succeed = [this, id, level, consumable](double delayMs) {
      after(delayMs, [this, id, level, consumable] {
        if (!consumable) own(id);
        if (auto c = context_.lock()) c->deliverStatusEvent(StoreKitEvent::PURCHASE_SUCCEEDED, level);
      });
    };
    switch (settings().outcome) {
      case Outcome::Success:
        succeed(settings().fillMs);
        break;
      case Outcome::Fail:
        answer(StoreKitErrorEvent::PURCHASE_FAILED, level);
        break;
      case Outcome::Cancel:
        answer(StoreKitEvent::PURCHASE_CANCELLED, level);
        break;
      case Outcome::Defer:
        answer(StoreKitEvent::PURCHASE_DEFERRED, level);
        // Approved later, by whoever the store asked.
        if (settings().approveMs) succeed(settings().fillMs + *settings().approveMs);
        break;
    }
    return Value();
  }
  // restoreTransactions
  if (settings().outcome == Outcome::Fail) {
    answer(StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED, "{}");
    return Value();
  }
  after(settings().fillMs, [this] {
    auto c = context_.lock();
    if (!c) return;
    for (const auto& id : owned())
      c->deliverStatusEvent(StoreKitEvent::PURCHASE_SUCCEEDED, dump({{"productId", id}, {"restored", true}}));
    c->deliverStatusEvent(StoreKitEvent::TRANSACTIONS_RESTORED, "{}");
  });
  return Value();
}

}  // namespace native::storekit

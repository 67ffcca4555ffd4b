/*
 * Fetches the store document, turns it into game and promotion records and tells listeners the
 * outcome. sharedInstance() makes the object and then runs construct(), which loads at once if the
 * address is known or waits for the remote configuration. Success, I/O error and refused address
 * all end in onDataLoaded(), which passes a completed body to applyData(); that has readDocument()
 * parse it, stores the lists and sends DATA_READY or DATA_ERROR. loader_ and waitingForConfig_
 * record what is still pending, so teardown can undo it.
 */
#include "modules/appstore/DataManager.h"

#include "modules/appstore/DataEvent.h"
#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLVariables.h"
#include "shell/GameIO.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"

namespace quillhaven::modules::appstore {

using core::GameIO;
using core::GameRemoteConfig;
using flash::Value;
using flash::events::Event;
using flash::events::IOErrorEvent;
using flash::events::Listener;
using flash::events::SecurityErrorEvent;

namespace {

// The key is its address, not its value. Being local to this file, it lets make_shared use a
// public constructor that other code has no key for.
const char SINGLETON_KEY = 0;

std::shared_ptr<DataManager>& current() {
  static std::shared_ptr<DataManager> instance;
  return instance;
}

// A member of an entry: undefined for anything that is not an object.
Value member(const Value& entry, std::string_view name) {
  if (!entry.isObject()) return Value();
  return entry.get(name);
}

// The text of a member; none when it is missing or null.
std::optional<std::string> textOf(const Value& v) {
  if (v.isNullish()) return std::nullopt;
  return v.toString();
}

}  // namespace

flash::ClassInfo& DataManager::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<DataManager>("com.quillhaven.modules.appstore::DataManager",
                                                                &flash::events::EventDispatcher::classInfo())
                                   .build();
  return ci;
}

DataManager& DataManager::instance() { return *sharedInstance(); }

std::shared_ptr<DataManager> DataManager::sharedInstance() {
  auto& inst = current();
  if (!inst) {
    // Stored before construct() runs, so a call back into sharedInstance() from there finds this
    // instance instead of making a second.
    inst = std::make_shared<DataManager>(&SINGLETON_KEY);
    inst->construct();
  }
  return inst;
}

bool DataManager::exists() { return current() != nullptr; }

void DataManager::reset() {
  if (auto inst = current()) {
    // Others may still hold the object, so letting go of the pointer is not enough: its download
    // and configuration listener are dropped explicitly. Clearing current() first makes exists()
    // false meanwhile.
    current().reset();
    inst->dropLoader();
    inst->stopWaitingForConfig();
  }
}

DataManager::DataManager(const void* key) {
  if (key != &SINGLETON_KEY || current()) throw flash::Error("Please use the singleton instance!");
}

DataManager::~DataManager() {
  dropLoader();
  stopWaitingForConfig();
}

// A configuration that has already loaded without an address starts nothing, and no event is sent.
void DataManager::construct() {
  auto& config = GameRemoteConfig::instance();
  if (config.storeDataUrl) {
    loadData();
  } else if (!config.loaded()) {
    // The address may come with the download.
    waitingForConfig_ = true;
    config.addEventListener(Event::COMPLETE, Listener(this, &DataManager::onRemoteConfigReady));
  }
}

void DataManager::stopWaitingForConfig() {
  if (!waitingForConfig_) return;
  waitingForConfig_ = false;
  // Keeps teardown from calling instance() for a configuration that is already gone.
  if (GameRemoteConfig::exists())
    GameRemoteConfig::instance().removeEventListener(Event::COMPLETE,
                                                     Listener(this, &DataManager::onRemoteConfigReady));
}

void DataManager::onRemoteConfigReady(Event&) {
  stopWaitingForConfig();
  if (GameRemoteConfig::instance().storeDataUrl) loadData();
}

void DataManager::loadData() {
  const std::string url = GameRemoteConfig::instance().storeDataUrl.value_or("");
  auto request = flash::net::URLRequest::make(url);
  try {
    request->data = Value(core::GameUtils::getRequestVariables());
  } catch (...) {
    // Sent without the variables.
  }
  dropLoader();
  loader_ = flash::net::URLLoader::make();
  loader_->dataFormat = flash::net::URLLoaderDataFormat::TEXT;
  loader_->addEventListener(Event::COMPLETE, Listener(this, &DataManager::onDataLoaded));
  loader_->addEventListener(IOErrorEvent::IO_ERROR, Listener(this, &DataManager::onDataLoaded));
  // An address the loader refuses (not http or https) fails like any other.
  loader_->addEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &DataManager::onDataLoaded));
  loader_->load(request);
  if (core::ShellHooks::sendEvent) {
    try {
      core::ShellHooks::sendEvent("AppStore_LoadData", Value::object({{"url", Value(url)}}), true, false);
    } catch (...) {
    }
  }
}

void DataManager::dropLoader() {
  if (!loader_) return;
  // Moved out first so that loader_ is already null if close() leads back here. The listeners go
  // before close() so that it cannot report to this object.
  auto loader = std::move(loader_);
  loader_.reset();
  loader->removeEventListener(Event::COMPLETE, Listener(this, &DataManager::onDataLoaded));
  loader->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &DataManager::onDataLoaded));
  loader->removeEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &DataManager::onDataLoaded));
  loader->close();
}

void DataManager::onDataLoaded(Event& event) {
  // Keeps this object alive through the listeners it calls.
  auto self = std::static_pointer_cast<DataManager>(shared_from_this());
  const bool complete = event.type() == Event::COMPLETE;
  // Copied out before dropLoader() lets go of the loader that holds it.
  const Value data = loader_ ? loader_->data : Value();
  dropLoader();
  if (!complete) {
    _games.reset();
    _promots.reset();
    dispatchEvent(std::make_shared<DataEvent>(DataEvent::DATA_ERROR));
    return;
  }
  applyData(data.isString() ? std::string_view(data.asString()) : std::string_view());
}

void DataManager::applyData(std::string_view text) {
  try {
    // The whole document is read before a member changes. The catch below also covers a failure
    // while the cache is saved, and then both lists are dropped even though the games had been
    // parsed.
    Document doc = readDocument(text);
    setGames(doc.games);
    if (doc.promots) _promots = std::move(doc.promots);
  } catch (...) {
    _games.reset();
    _promots.reset();
    dispatchEvent(std::make_shared<DataEvent>(DataEvent::DATA_ERROR));
    return;
  }
  // Judged by the list now held, not by this document: a first "[]" leaves _games unset and gives
  // DATA_ERROR, while after an earlier good document the kept games give DATA_READY.
  const bool ready = _games && !_games->empty();
  dispatchEvent(std::make_shared<DataEvent>(ready ? DataEvent::DATA_READY : DataEvent::DATA_ERROR));
}

DataManager::Document DataManager::readDocument(std::string_view text) {
  const Value root = flash::json::parse(text);
  Document doc;
  Value games;
  if (root.isArray()) {
    games = root;
  } else {
    if (root.isNullish()) throw flash::nullReferenceError();
    const Value listed = member(root, "games");
    // A falsy "games" (null, 0, false) counts as missing; a truthy value of another kind, such as
    // 5, fails the document.
    if (listed.toBoolean()) {
      if (!listed.isArray()) throw flash::TypeError("the store document's \"games\" is not a list");
      games = listed;
    }
    const Value promots = member(root, "promots");
    // A "promots" of the wrong kind is ignored rather than refused. Inside the list a null entry
    // fails the whole document, while an entry such as 5 becomes a record with no image and no
    // game.
    if (promots.toBoolean() && promots.isArray() && promots.length() > 0) {
      std::vector<PromotItemPtr> read;
      for (size_t i = 0; i < promots.length(); ++i) {
        const Value entry = promots.at(i);
        if (entry.isNullish()) throw flash::nullReferenceError();
        auto promot = std::make_shared<PromotItemModel>();
        promot->image = textOf(member(entry, "image"));
        promot->game = parseGameItem(member(entry, "game"));
        read.push_back(std::move(promot));
      }
      doc.promots = std::move(read);
    }
  }
  if (games.isArray()) {
    // A list of null, 5 and one object keeps one entry; null and 5 alone leave doc.games
    // undefined, which setGames() takes as no change.
    Value usable = Value::array();
    for (size_t i = 0; i < games.length(); ++i)
      if (const Value entry = games.at(i); entry.isObject()) usable.push(entry);
    if (usable.length() > 0) doc.games = usable;
  }
  return doc;
}

GameItemPtr DataManager::parseGameItem(const Value& source) {
  if (!source.isObject()) return nullptr;
  auto item = std::make_shared<GameItemModel>();
  item->name = textOf(member(source, "name"));
  item->icon = textOf(member(source, "icon"));
  item->id = textOf(member(source, "id"));
  item->url = textOf(member(source, "url"));
  const Value price = member(source, "price");
  // A missing or null price keeps the NaN default, which isFree() counts as free.
  if (!price.isNullish()) item->price = price.toNumber();
  return item;
}

void DataManager::setGames(const Value& list) {
  if (!list.isArray() || list.length() == 0) return;
  std::vector<GameItemPtr> games;
  games.reserve(list.length());
  for (size_t i = 0; i < list.length(); ++i) games.push_back(parseGameItem(list.at(i)));
  _games = std::move(games);
  Value cached = Value::array();
  // The raw entries are cached, not the records, so parseGameItem() can read them again. Of eight
  // games, entries 0 to 5 are kept.
  for (size_t i = 0; i < list.length() && i < CACHED_GAMES; ++i) cached.push(list.at(i));
  GameIO::save(CACHE_KEY, cached, false);
}

}  // namespace quillhaven::modules::appstore

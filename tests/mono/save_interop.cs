// The independent peer of the save-file interoperability tests: the game's
// save records declared as plain serializable C# classes (same names, same
// fields in the same order), written and read by the runtime's own binary
// formatter.
//
//   save_interop.exe write <sample> <out.bin> <out.json> [always|whenneeded]
//       whenneeded: the formatter writes member types only where a reader
//       cannot know them (class records without member types)
//   save_interop.exe read <in.bin> <out.json>
//   save_interop.exe writeold <out.bin>
//   save_interop.exe readold <in.bin> <out.txt>
//   save_interop.exe time <sample> <count>
//   save_interop.exe bench <in.bin> <count>
//       reads the record in <in.bin>, then times the runtime's own serialize
//       of it and deserialize of those bytes; prints
//       "serialize <us> deserialize <us>" (microseconds per call)
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

namespace kelvash.serialization {

[Serializable]
public class SaveData {
  public string currentLocale;
  public int coins = 100;
  public List<GameplaySaveData> gameDatas = new List<GameplaySaveData>();
  public DailyRewardsSaveData dailyRewardsData = new DailyRewardsSaveData();
  public AdsSaveData adsData = new AdsSaveData();
  public UserInfoSaveData userInfo = new UserInfoSaveData();
  public RatingSaveData rateData = new RatingSaveData();
}

[Serializable]
public class GameplaySaveData {
  public string locale;
  public int level = 1;
  public List<string> unlockedCells = new List<string>();
  public List<string> wordsFound = new List<string>();
  public List<string> unlockedHints = new List<string>();
  public GameplaySaveData(string locale) { this.locale = locale; }
}

[Serializable]
public class DailyRewardsSaveData {
  public List<DailyRewardSaveData> rewards = new List<DailyRewardSaveData>();
}

[Serializable]
public class DailyRewardSaveData {
  public string date;
  public bool claimed;
  public DailyRewardSaveData(string date, bool claimed) { this.date = date; this.claimed = claimed; }
}

[Serializable]
public class AdsSaveData {
  public int availableAds;
  public string date;
}

[Serializable]
public class UserInfoSaveData {
  public bool ads = true;
  public bool facebookLiked;
  public bool logged;
  public string lastGiftDate;
  public string userId;
  public string facebookId;
  public string email;
  public bool emailVerified;
}

[Serializable]
public class RatingSaveData {
  public bool interacted;
  public bool enjoyed;
  public bool rated;
}

// Our writer names its own library; map it to this program's assembly.
class GameLibraryBinder : SerializationBinder {
  const string GameLibrary = "Kelvash.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

  public override Type BindToType(string assemblyName, string typeName) {
    string here = typeof(SaveData).Assembly.FullName;
    string name = typeName.Replace(GameLibrary, here);
    if (assemblyName == GameLibrary) return typeof(SaveData).Assembly.GetType(name, true);
    return Type.GetType(name + ", " + assemblyName, true);
  }
}

static class Samples {
  const string NonAscii = "\u017Dlu\u0165ou\u010Dk\u00FD k\u016F\u0148 \u2014 \u65E5\u672C\u8A9E \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \uD83D\uDE00";

  static GameplaySaveData Progress(string locale, int level, string[] cells, string[] words, string[] hints) {
    var g = new GameplaySaveData(locale);
    g.level = level;
    g.unlockedCells.AddRange(cells);
    g.wordsFound.AddRange(words);
    g.unlockedHints.AddRange(hints);
    return g;
  }

  public static SaveData Make(string name) {
    var s = new SaveData();
    switch (name) {
      case "fresh":
        return s;
      case "typical": {
        s.currentLocale = "en";
        s.coins = 350;
        var g = Progress("en", 12, new[] {"34", "07", "12"}, new[] {"CAT", "DOG"}, new[] {"DOG"});
        // Spare capacity: null runs of every kind in the backing arrays.
        g.unlockedCells.Capacity = 8;
        g.wordsFound.Capacity = 300;
        g.unlockedHints.Capacity = 2;
        s.gameDatas.Add(g);
        s.dailyRewardsData.rewards.Add(new DailyRewardSaveData("2024-03-01", true));
        s.dailyRewardsData.rewards.Add(new DailyRewardSaveData("2024-03-02", true));
        s.dailyRewardsData.rewards.Add(new DailyRewardSaveData("2024-03-03", false));
        s.adsData.availableAds = 7;
        s.adsData.date = "2024-03-03";
        s.userInfo.ads = false;
        s.userInfo.logged = true;
        s.userInfo.lastGiftDate = "2024-03-02";
        s.userInfo.userId = "u-123";
        s.userInfo.facebookId = "fb-456";
        s.userInfo.email = "player@example.com";
        s.userInfo.emailVerified = true;
        s.rateData.interacted = true;
        s.rateData.enjoyed = true;
        return s;
      }
      case "nulls":
        s.coins = 0;
        s.gameDatas.Add(Progress(null, 3, new string[0], new string[0], new string[0]));
        s.dailyRewardsData.rewards.Add(new DailyRewardSaveData(null, true));
        s.userInfo.facebookLiked = true;
        return s;
      case "long": {
        var b = new StringBuilder(100000);
        for (int i = 0; i < 100000; ++i) b.Append((char)('a' + i % 26));
        s.currentLocale = b.ToString();
        s.coins = -5;
        s.gameDatas.Add(Progress("jp", 2147483647, new[] {"99"}, new[] {"\u30CD\u30B3"}, new string[0]));
        s.userInfo.email = NonAscii;
        s.userInfo.userId = "";
        return s;
      }
      case "shared": {
        string fr = "fr";
        string chat = "CHAT";
        string same = "same@example.com";
        string day = "2024-05-05";
        s.currentLocale = fr;
        s.gameDatas.Add(Progress(fr, 4, new[] {"11", "11"}, new[] {chat, chat}, new[] {chat}));
        s.dailyRewardsData.rewards.Add(new DailyRewardSaveData(day, true));
        s.dailyRewardsData.rewards.Add(new DailyRewardSaveData(day, false));
        s.userInfo.userId = same;
        s.userInfo.email = same;
        return s;
      }
      case "noneTexts":
        // Texts that are none inside lists, one of them a run of three.
        s.currentLocale = "de";
        s.gameDatas.Add(Progress("de", 5, new[] {"12", null, null, null, "34"}, new string[] {null},
                                 new[] {"HAUS", null}));
        return s;
      case "locales": {
        string[] locales = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr", "se"};
        s.currentLocale = "jp";
        s.coins = 4321;
        for (int i = 0; i < 14; ++i) {
          int count = i == 0 ? 200 : 3;
          var cells = new string[count];
          for (int c = 0; c < count; ++c) cells[c] = (c % 20).ToString() + (c / 20).ToString();
          s.gameDatas.Add(Progress(locales[i], i + 1, cells, new[] {"WORD" + i}, new[] {"HINT" + i}));
        }
        for (int d = 1; d <= 8; ++d) s.dailyRewardsData.rewards.Add(new DailyRewardSaveData("2024-01-0" + d, d < 5));
        s.adsData.availableAds = 10;
        s.adsData.date = "2024-01-08";
        s.userInfo.lastGiftDate = "2024-01-07";
        s.userInfo.userId = "user-0001";
        s.userInfo.facebookId = "1234567890";
        s.userInfo.email = "all@example.com";
        return s;
      }
      case "sharedTexts": {
        string[] locales = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr"};
        var words = new string[1200];
        for (int w = 0; w < 1200; ++w) words[w] = ("SHARED TEXT " + w).PadRight(60, '.');
        s.currentLocale = "en";
        for (int i = 0; i < 13; ++i) s.gameDatas.Add(Progress(locales[i], 40, new[] {"00"}, words, new string[0]));
        return s;
      }
    }
    throw new ArgumentException("no such sample: " + name);
  }
}

// The JSON form, written by hand so the peer needs nothing beyond the runtime.
static class Json {
  static void Text(StringBuilder b, string s) {
    if (s == null) { b.Append("null"); return; }
    b.Append('"');
    foreach (char c in s) {
      if (c == '"') b.Append("\\\"");
      else if (c == '\\') b.Append("\\\\");
      else if (c < 0x20) b.AppendFormat("\\u{0:x4}", (int)c);
      else b.Append(c);
    }
    b.Append('"');
  }
  static void Bool(StringBuilder b, bool v) { b.Append(v ? "true" : "false"); }
  // A list or record the formatter left null (a member the file did not
  // hold: it runs no constructors) is written as null.
  static void Texts(StringBuilder b, List<string> list) {
    if (list == null) { b.Append("null"); return; }
    b.Append('[');
    for (int i = 0; i < list.Count; ++i) { if (i > 0) b.Append(','); Text(b, list[i]); }
    b.Append(']');
  }

  public static string Of(SaveData s) {
    var b = new StringBuilder();
    b.Append("{\"currentLocale\":"); Text(b, s.currentLocale);
    b.Append(",\"coins\":").Append(s.coins);
    b.Append(",\"gameDatas\":");
    if (s.gameDatas == null) {
      b.Append("null");
    } else {
      b.Append('[');
      for (int i = 0; i < s.gameDatas.Count; ++i) {
        var g = s.gameDatas[i];
        if (i > 0) b.Append(',');
        b.Append("{\"locale\":"); Text(b, g.locale);
        b.Append(",\"level\":").Append(g.level);
        b.Append(",\"unlockedCells\":"); Texts(b, g.unlockedCells);
        b.Append(",\"wordsFound\":"); Texts(b, g.wordsFound);
        b.Append(",\"unlockedHints\":"); Texts(b, g.unlockedHints);
        b.Append('}');
      }
      b.Append(']');
    }
    b.Append(",\"dailyRewardsData\":");
    if (s.dailyRewardsData == null) {
      b.Append("null");
    } else if (s.dailyRewardsData.rewards == null) {
      b.Append("{\"rewards\":null}");
    } else {
      b.Append("{\"rewards\":[");
      for (int i = 0; i < s.dailyRewardsData.rewards.Count; ++i) {
        var d = s.dailyRewardsData.rewards[i];
        if (i > 0) b.Append(',');
        b.Append("{\"date\":"); Text(b, d.date);
        b.Append(",\"claimed\":"); Bool(b, d.claimed);
        b.Append('}');
      }
      b.Append("]}");
    }
    b.Append(",\"adsData\":");
    if (s.adsData == null) {
      b.Append("null");
    } else {
      b.Append("{\"availableAds\":").Append(s.adsData.availableAds);
      b.Append(",\"date\":"); Text(b, s.adsData.date);
      b.Append('}');
    }
    var u = s.userInfo;
    b.Append(",\"userInfo\":");
    if (u == null) {
      b.Append("null");
    } else {
      b.Append("{\"ads\":"); Bool(b, u.ads);
      b.Append(",\"facebookLiked\":"); Bool(b, u.facebookLiked);
      b.Append(",\"logged\":"); Bool(b, u.logged);
      b.Append(",\"lastGiftDate\":"); Text(b, u.lastGiftDate);
      b.Append(",\"userId\":"); Text(b, u.userId);
      b.Append(",\"facebookId\":"); Text(b, u.facebookId);
      b.Append(",\"email\":"); Text(b, u.email);
      b.Append(",\"emailVerified\":"); Bool(b, u.emailVerified);
      b.Append('}');
    }
    var r = s.rateData;
    b.Append(",\"rateData\":");
    if (r == null) {
      b.Append("null");
    } else {
      b.Append("{\"interacted\":"); Bool(b, r.interacted);
      b.Append(",\"enjoyed\":"); Bool(b, r.enjoyed);
      b.Append(",\"rated\":"); Bool(b, r.rated);
      b.Append('}');
    }
    b.Append('}');
    return b.ToString();
  }
}

static class Program {
  const string OldJson =
      "{\"gameData\":{\"localeLevels\":[{\"level\":17,\"locale\":\"ru\",\"unlockedDatas\":[{\"wordIndex\":1," +
      "\"hintUnlocked\":true,\"unlockedIndexes\":[0,2],\"foundWords\":[3]}]},{\"level\":2,\"locale\":\"en\"," +
      "\"unlockedDatas\":[]}],\"coins\":640}}";

  static readonly Encoding Utf8 = new UTF8Encoding(false);

  static void Write(string path, object root, FormatterTypeStyle types = FormatterTypeStyle.TypesAlways) {
    var formatter = new BinaryFormatter();
    formatter.TypeFormat = types;
    using (var f = File.Create(path)) formatter.Serialize(f, root);
  }

  static object Read(string path) {
    var formatter = new BinaryFormatter();
    formatter.Binder = new GameLibraryBinder();
    using (var f = File.OpenRead(path)) return formatter.Deserialize(f);
  }

  static int Main(string[] args) {
    try {
      switch (args[0]) {
        case "write": {
          var s = Samples.Make(args[1]);
          bool whenNeeded = args.Length > 4 && args[4] == "whenneeded";
          Write(args[2], s, whenNeeded ? FormatterTypeStyle.TypesWhenNeeded : FormatterTypeStyle.TypesAlways);
          File.WriteAllText(args[3], Json.Of(s), Utf8);
          return 0;
        }
        case "read":
          File.WriteAllText(args[2], Json.Of((SaveData)Read(args[1])), Utf8);
          return 0;
        case "writeold":
          Write(args[1], Convert.ToBase64String(Utf8.GetBytes(OldJson)));
          return 0;
        case "readold":
          File.WriteAllText(args[2], (string)Read(args[1]), Utf8);
          return 0;
        case "bench": {
          var record = (SaveData)Read(args[1]);
          int count = int.Parse(args[2]);
          var formatter = new BinaryFormatter();
          var stream = new MemoryStream();
          formatter.Serialize(stream, record);
          byte[] bytes = stream.ToArray();
          // Warm-up: the runtime compiles and caches its type descriptions on first use.
          for (int i = 0; i < Math.Max(100, count / 10); ++i) {
            stream.SetLength(0);
            formatter.Serialize(stream, record);
            formatter.Deserialize(new MemoryStream(bytes));
          }
          var watch = Stopwatch.StartNew();
          for (int i = 0; i < count; ++i) { stream.SetLength(0); formatter.Serialize(stream, record); }
          double serialize = watch.Elapsed.TotalMilliseconds * 1000.0 / count;
          object last = null;
          watch.Restart();
          for (int i = 0; i < count; ++i) last = formatter.Deserialize(new MemoryStream(bytes, false));
          double deserialize = watch.Elapsed.TotalMilliseconds * 1000.0 / count;
          if (((SaveData)last).coins != record.coins) throw new InvalidDataException("round trip changed the record");
          Console.WriteLine(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                          "serialize {0:F2} deserialize {1:F2}", serialize, deserialize));
          return 0;
        }
        case "time": {
          var s = Samples.Make(args[1]);
          int count = int.Parse(args[2]);
          var stream = new MemoryStream();
          var formatter = new BinaryFormatter();
          for (int i = 0; i < 100; ++i) { stream.SetLength(0); formatter.Serialize(stream, s); }
          var watch = Stopwatch.StartNew();
          for (int i = 0; i < count; ++i) { stream.SetLength(0); formatter.Serialize(stream, s); }
          Console.WriteLine("{0:F2} us per serialize", watch.Elapsed.TotalMilliseconds * 1000.0 / count);
          return 0;
        }
      }
      Console.Error.WriteLine("unknown command " + args[0]);
      return 2;
    } catch (Exception e) {
      Console.Error.WriteLine(e.ToString());
      return 1;
    }
  }
}

}  // namespace kelvash.serialization

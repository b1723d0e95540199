#!/usr/bin/env python3
"""The shop, the daily rewards, the gift and the settings through
`kelvash --headless --drive`, by the names docs/driving.md lists: buy
coins_700 from the test store, claim today's reward and the gift once each,
switch the sound off and find it off after a restart, restart a level from
the settings; then three days in a row with --today claim three days.

Usage: drive_shop_test.py KELVASH DATADIR
"""
import sys

from drive_session import Session, fresh_dir

kelvash, data = sys.argv[1:3]
fresh_dir(data)


class Run(Session):
    def __init__(self, *extra):
        super().__init__(kelvash, data, *extra)

    def coins(self):
        return self.save()["coins"]


def expect(what, got, want):
    if got != want:
        sys.exit(f"{what}: {got!r}, expected {want!r}")


run = Run("--today", "2024-10-26")
run.ask("wait 1.5")  # the curtain lifts
start = run.coins()

# The shop and the test store: Cancel changes nothing, Buy pays the pack once.
expect("shop button", run.tap("ShopButton"), "Canvas/PanelButtons/ShopButton")
run.tap("Pack_coins_700")
expect("the store's dialog", run.active("TestStore"), True)
run.tap("TestStore/CancelButton")
expect("coins after a cancel", run.coins(), start)
run.tap("Pack_coins_700")
run.tap("TestStore/BuyButton")
expect("coins after buying coins_700", run.coins(), start + 700)
expect("the ads flag after a large pack", run.save()["userInfo"]["ads"], False)
run.ask("get Coins/CoinAmount")
expect("the counter", run.text("CoinAmount"), str(start + 700))
run.ask("key back")  # closes the shop
run.ask("wait 0.5")
expect("the shop closed by the back key", run.active("ShopModal"), False)

# Today's reward and the gift, once each.
run.tap("DailyRewardsButton")
before = run.coins()
run.tap("Day_1/Claim")
expect("day 1 paid", run.coins(), before + 10)
expect("day 1's claim button gone", run.active("Day_1/Claim"), False)
run.tap("DailyRewardsPanel/Content/CloseButton")
run.tap("GiftButton")
before = run.coins()
run.tap("GiftPanel/Claim")
expect("the gift paid", run.coins(), before + 25)
expect("no second gift today", run.active("GiftPanel/Claim"), False)
run.tap("GiftPanel/Content/CloseButton")

# The sound off, and a level restarted from the settings panel.
run.tap("SettingsButton")
run.tap("SoundToggle")
run.tap("SettingsPanel/Content/CloseButton")
run.tap("PlayButton", wait=2.5)
expect("in play", run.scene(), "Game")
run.tap("SettingsButton")
expect("sound still off in play", run.text("SoundToggle/Label"), "Off")
run.tap("RestartButton", wait=2.5)
expect("restarted into play", run.scene(), "Game")
run.tap("SettingsButton")
run.tap("MenuButton", wait=2.5)
expect("back on the menu", run.scene(), "MainMenu")
coins = run.coins()
run.quit()

# After a restart: the sound is still off, the coins still there, nothing paid twice.
run = Run("--today", "2024-10-26")
run.ask("wait 1.5")
expect("coins after a restart", run.coins(), coins)
run.tap("SettingsButton")
expect("sound after a restart", run.text("SoundToggle/Label"), "Off")
run.tap("SoundToggle")
expect("sound on again", run.text("SoundToggle/Label"), "On")
run.quit()

# Three days in a row (the 27th is the 25-hour day of the autumn change).
for n, day in [(2, "2024-10-27"), (3, "2024-10-28")]:
    run = Run("--today", day)
    run.ask("wait 1.5")
    run.tap("DailyRewardsButton")
    before = run.coins()
    run.tap(f"Day_{n}/Claim")
    expect(f"day {n} paid", run.coins(), before + (15 if n == 2 else 20))
    run.quit()
rewards = Run()
days = rewards.save()["dailyRewardsData"]["rewards"]
rewards.quit()
expect("the run", [(d["date"], d["claimed"]) for d in days],
       [("2024-10-26", True), ("2024-10-27", True), ("2024-10-28", True)])
print("shop, rewards, gift and settings: all through the driver")

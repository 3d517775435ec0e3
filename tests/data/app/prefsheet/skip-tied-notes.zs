# Options > 参数设置: OK stores what the general page's "Skip Tied Notes" shows; Cancel after
# turning it off again keeps the stored value.
prefs "Skip Tied Notes"
new 1
answer ok 12336=0 8=1
cmd 36404
prefs write
prefs "Skip Tied Notes"
answer cancel 12336=0 8=0
cmd 36404
prefs write
prefs "Skip Tied Notes"

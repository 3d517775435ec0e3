# Window > Graphic Window on a new score: enabled (its holder made as start-up makes it), the
# first choice shows the window, the second (the entry then checked) hides it again; a picture of
# the hidden window is refused.
new 0
cmd 37002
cmd 37002
shot graphic.png graphic

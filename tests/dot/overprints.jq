# The pairs of texts of different labels that Graphviz placed over each other, from the
# JSON output of dot (-Tjson): each text line is a box as wide as dot measured it, from a
# quarter of its font size below its baseline to three quarters above.
def text_boxes($owner):
  reduce .[] as $op ({size: 14, boxes: []};
    if $op.op == "F" then .size = $op.size
    elif $op.op == "T" then
      .size as $size
      | ($op.pt[0] - (if $op.align == "l" then 0 elif $op.align == "r" then $op.width
                      else $op.width / 2 end)) as $left
      | .boxes += [{owner: $owner, text: $op.text, left: $left, right: ($left + $op.width),
                    bottom: ($op.pt[1] - 0.25 * $size), top: ($op.pt[1] + 0.75 * $size)}]
    else . end)
  | .boxes;
# Boxes that share more than a point each way.
def overlap($a; $b):
  $a.left < $b.right - 1 and $b.left < $a.right - 1 and $a.bottom < $b.top - 1
  and $b.bottom < $a.top - 1;
[ (._ldraw_ // [] | text_boxes("the graph")),
  ((.objects // [])[] | .name as $name | (._ldraw_ // []) | text_boxes("node " + $name)),
  ((.edges // [])[] | "edge \(.tail) -> \(.head)" as $name
   | ((._ldraw_ // []) + (._hldraw_ // []) + (._tldraw_ // [])) | text_boxes($name)) ]
| flatten
| . as $boxes
| range(0; length) as $i | range($i + 1; length) as $j
| select($boxes[$i].owner != $boxes[$j].owner and overlap($boxes[$i]; $boxes[$j]))
| "\($boxes[$i].owner) \"\($boxes[$i].text)\" over \($boxes[$j].owner) \"\($boxes[$j].text)\""
